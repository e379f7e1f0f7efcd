#include "support/platform/console.h"

std::uint8_t TextAttribute = 0x07;

namespace {

int Column = 0;  // the cursor column of the console's own output

}  // namespace

void SetTextColor(std::uint8_t value) {
  if (value > 15)
    value = static_cast<std::uint8_t>((value & 15) | 128);
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x70) | value);
}

void SetTextBackground(std::uint8_t value) {
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x8F) | ((value & 7) << 4));
}

void ResetConsoleColumn() {
  Column = 0;
}

#include "driver/help_screen.h"

#include "control/banner.h"
#include "control/control_tables.h"
#include "os2/console.h"
#include "os2/io_error.h"
#include "os2/text_file.h"

namespace {

constexpr char kCtrlK = 11;
constexpr char kLineBreak = '|';
constexpr std::uint8_t kBlink = 16;  // added to a foreground color, it sets the blink flag

void WriteLineBreak() {
  WriteLineEnd(Output);
  CheckIo();
}

// The colour a hexadecimal digit names, a to f counting as A to F; 0 for any other character.
std::uint8_t ColorOfDigit(char character) {
  const char upper = UpCaseChar(character);
  if (upper >= '0' && upper <= '9')
    return static_cast<std::uint8_t>(upper - '0');
  if (upper >= 'A' && upper <= 'F')
    return static_cast<std::uint8_t>(upper - 'A' + 10);
  return 0;
}

// Writes text to the console one character at a time, each in the attribute in force when it is
// reached, and then sets the attribute back to its value at the call. The markup: Ctrl-K "[" f b
// sets foreground f (blink off) and background b, Ctrl-K "]" f b the same with blink on, Ctrl-K
// and any other character writes that character as it is, and "|" ends the line. A colour code
// that the end of the text cuts short sets nothing.
void WriteColored(const ShortString& text) {
  const std::uint8_t startAttribute = TextAttribute;
  const int length = text.Length();
  int position = 1;
  while (position <= length) {
    const char character = text.At(position);
    if (character == kCtrlK) {
      const int left = length - position;  // characters after the Ctrl-K
      if (left == 0)
        break;
      const char next = text.At(position + 1);
      if (next == '[' || next == ']') {
        if (left >= 3) {
          const std::uint8_t blink = next == ']' ? kBlink : 0;
          SetTextColor(static_cast<std::uint8_t>(ColorOfDigit(text.At(position + 2)) + blink));
          SetTextBackground(ColorOfDigit(text.At(position + 3)));
        }
        position += 4;
        continue;
      }
      // Anything else after a Ctrl-K is written as it is, a "|" or another Ctrl-K included.
      WriteChar(Output, next);
      CheckIo();
      position += 2;
      continue;
    }
    if (character == kLineBreak) {
      WriteLineBreak();
    } else {
      // One write per character, so each is drawn in the attribute in force when it is reached.
      WriteChar(Output, character);
      CheckIo();
    }
    ++position;
  }
  TextAttribute = startAttribute;
}

}  // namespace

void ShowHelp(int exitStatus) {
  ClearScreen();
  WriteText(Output, ShortString(kBanner));
  WriteLineBreak();
  WriteLineBreak();
  // The joined text is cut at 255 characters, so a help line of 255 gets no line break.
  for (int line = 1; line <= HelpCount(); ++line) {
    WriteColored(HelpLines[static_cast<std::size_t>(line - 1)] + "|");
  }
  Terminate(exitStatus);
}

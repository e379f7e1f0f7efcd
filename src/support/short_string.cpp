#include "support/short_string.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

ShortString::ShortString(const char* text) : ShortString(std::string_view(text)) {}

ShortString::ShortString(std::string_view text) {
  length_ = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), kCapacity));
  std::memcpy(chars_, text.data(), length_);
}

ShortString::ShortString(char character) : length_(1) {
  chars_[0] = character;
}

char ShortString::At(int position) const {
  assert(position >= 1 && position <= length_);
  return chars_[position - 1];
}

ShortString& ShortString::operator+=(const ShortString& text) {
  const int room = kCapacity - length_;
  const int taken = std::min(room, text.Length());
  std::memcpy(chars_ + length_, text.chars_, static_cast<std::size_t>(taken));
  length_ = static_cast<std::uint8_t>(length_ + taken);
  return *this;
}

ShortString CopyStr(const ShortString& text, std::int32_t index, std::int32_t count) {
  if (index < 1)
    index = 1;
  if (index > text.Length() || count <= 0)
    return {};
  const std::int32_t left = text.Length() - index + 1;
  return ShortString(text.View().substr(static_cast<std::size_t>(index - 1),
                                        static_cast<std::size_t>(std::min(count, left))));
}

int PosStr(const ShortString& sub, const ShortString& text) {
  if (sub.Empty())
    return 0;
  const auto found = text.View().find(sub.View());
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

void DeleteStr(ShortString& text, std::int32_t index, std::int32_t count) {
  if (count <= 0)
    return;
  // 64 bits so that a large count cannot overflow the end position.
  const std::int64_t first = std::max<std::int64_t>(index, 1);
  const std::int64_t last = std::min<std::int64_t>(std::int64_t{index} + count - 1, text.Length());
  if (first > last)
    return;
  const std::string_view view = text.View();
  ShortString joined(view.substr(0, static_cast<std::size_t>(first - 1)));
  joined += ShortString(view.substr(static_cast<std::size_t>(last)));
  text = joined;
}

void InsertStr(const ShortString& source, ShortString& text, std::int32_t index) {
  index = std::clamp(index, 1, text.Length() + 1);
  const std::string_view view = text.View();
  std::string joined(view.substr(0, static_cast<std::size_t>(index - 1)));
  joined += source.View();
  joined += view.substr(static_cast<std::size_t>(index - 1));
  text = ShortString(std::string_view(joined));
}

char UpCaseChar(char character) {
  return (character >= 'a' && character <= 'z') ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

ShortString UpperStr(const ShortString& text) {
  std::array<char, ShortString::kCapacity> upper;
  std::transform(text.Data(), text.Data() + text.Length(), upper.begin(), UpCaseChar);
  return ShortString(std::string_view(upper.data(), static_cast<std::size_t>(text.Length())));
}

void Trim(ShortString& text) {
  std::string_view view = text.View();
  while (!view.empty() && view.front() == ' ')
    view.remove_prefix(1);
  while (!view.empty() && view.back() == ' ')
    view.remove_suffix(1);
  text = ShortString(view);
}

ShortString CutWord(const ShortString& separator, ShortString& text) {
  const int p = PosStr(separator, text);
  ShortString rest = CopyStr(text, p + 1, text.Length() - p);
  ShortString key = CopyStr(text, 1, text.Length() - rest.Length() - 1);
  Trim(rest);
  text = rest;
  Trim(key);
  return key;
}

void DelChar(char character, ShortString& text) {
  DeleteStr(text, PosStr(ShortString(character), text), 1);
}

void ReplaceAll(ShortString& text, const ShortString& find, const ShortString& replacement) {
  if (find.Empty())
    return;
  const ShortString wanted = UpperStr(find);
  int scan = 1;
  while (scan <= text.Length()) {
    const ShortString upper = UpperStr(text);
    const auto found = upper.View().find(wanted.View(), static_cast<std::size_t>(scan - 1));
    if (found == std::string_view::npos)
      return;
    const int at = static_cast<int>(found) + 1;
    DeleteStr(text, at, find.Length());
    InsertStr(replacement, text, at);
    scan = at + replacement.Length();
  }
}

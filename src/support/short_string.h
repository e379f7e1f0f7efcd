// ShortString: a text of 0 to 255 single-byte characters, and the text helpers built on it.
// Every operation keeps the 255-character rule itself: assignment and concatenation cut silently,
// positions count from 1, equality is byte-exact. No caller truncates by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ShortString {
 public:
  static constexpr int kCapacity = 255;

  ShortString() = default;
  // Implicit on purpose, so that literals and host texts read as in the program's own terms;
  // both cut at 255 characters.
  ShortString(const char* text);       // NOLINT(google-explicit-constructor)
  ShortString(std::string_view text);  // NOLINT(google-explicit-constructor)
  // A single character used as a text is a text of length 1.
  explicit ShortString(char character);

  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // The character at 1-based position; the position must lie in 1..Length().
  char At(int position) const;
  const char* Data() const { return chars_; }
  std::string_view View() const { return {chars_, length_}; }
  std::string Str() const { return std::string(View()); }

  // Appends as many leading characters of text as fit within 255.
  ShortString& operator+=(const ShortString& text);
  friend ShortString operator+(ShortString first, const ShortString& second) {
    first += second;
    return first;
  }
  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.View() == b.View();
  }

 private:
  std::uint8_t length_ = 0;
  char chars_[kCapacity] = {};
};

// The primitives. Positions and counts are 1-based and signed; out-of-range values follow fixed
// rules rather than failing.

// At most count characters from index. Index below 1 counts as 1, beyond the length gives the
// empty text; a count below 0 counts as 0 and is cut to what is left.
ShortString CopyStr(const ShortString& text, std::int32_t index, std::int32_t count);
// 1-based position of the leftmost byte-exact occurrence of sub; 0 when none or sub is empty.
int PosStr(const ShortString& sub, const ShortString& text);
// Removes the positions index .. index + count - 1 that lie within 1..Length().
void DeleteStr(ShortString& text, std::int32_t index, std::int32_t count);
// Inserts source so that it starts at index (clamped to 1..Length() + 1); the result is cut at 255,
// the old text's tail going first.
void InsertStr(const ShortString& source, ShortString& text, std::int32_t index);
// a..z become A..Z; every other byte, 0x80 and up included, is unchanged.
char UpCaseChar(char character);

// The helpers.
ShortString UpperStr(const ShortString& text);
// Removes blanks (only 0x20) at both ends.
void Trim(ShortString& text);
// Returns the trimmed text before the first separator (empty when there is none) and leaves the
// trimmed text after it in text (the whole text when there is no separator).
ShortString CutWord(const ShortString& separator, ShortString& text);
// Removes the first occurrence of character.
void DelChar(char character, ShortString& text);
// Replaces every occurrence of find, matched ignoring a..z case, by replacement exactly as given.
// Inserted text is never searched again; the result is cut at 255. An empty find changes nothing.
void ReplaceAll(ShortString& text, const ShortString& find, const ShortString& replacement);

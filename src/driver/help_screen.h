// The help screen: the banner and the control file's help lines, with their colour markup.
#pragma once

#include <cstdint>

#include "support/short_string.h"

// Clears the screen, writes the banner, an empty line and every help line, and ends the program
// with exitStatus (0 when help was asked for or no mode applies, 2 after a usage error).
[[noreturn]] void ShowHelp(int exitStatus);

// Writes text to the console one character at a time, each in the attribute in force when it is
// reached, and then sets the attribute back to its value at the call. The markup: Ctrl-K "[" f b
// sets foreground f (blink off) and background b, Ctrl-K "]" f b the same with blink on, Ctrl-K
// and any other character writes that character as it is, and "|" ends the line. A colour code
// that the end of the text cuts short sets nothing.
void WriteColored(const ShortString& text);

// The value of a hexadecimal digit, a to f counting as A to F; 0 for any other character.
std::uint8_t HexDigit(char character);

// The console: the standard output, drawn as a window when it is a terminal, written as plain
// lines ending in LF otherwise. Text reaches it through the Output text file, which StartConsole
// binds to it.
#pragma once

#include <cstdint>
#include <string>

// The colour in which text is drawn: foreground in bits 0-3, background in 4-6, blink in bit 7.
extern std::uint8_t TextAttribute;

// Opens the console, takes the window size and binds Output to it. TextAttribute starts at 0x07,
// the terminal's own colours.
void StartConsole();
// Values above 15 set blink with (value & 15); the background is kept.
void SetTextColor(std::uint8_t value);
// Sets background (value & 7); foreground and blink are kept.
void SetTextBackground(std::uint8_t value);
// Fills the window with blanks in TextAttribute and homes the cursor; nothing without a terminal.
void ClearScreen();
// Column 0 again: called after a started program, whose output the console does not track.
void ResetConsoleColumn();

// A batch's console. In a worker: from now on the console is the standard output (the worker's
// log), as when there is no terminal.
void UseStandardOutputAsConsole();
// From now on the console's text goes to the standard error: the program's own failure lines,
// which a redirected standard output must not swallow. Drawn as on the window when the standard
// error is a terminal too, as plain lines otherwise.
void FailureLinesToStandardError();
// True when the console's text, failure lines included once they go to the standard error, is
// drawn on a terminal.
bool ConsoleDrawsOnTerminal();
// True when the console is a terminal.
bool ConsoleIsTerminal();
// On a terminal: text as the one line the cursor is on, cut to the window's width, replacing
// what the previous call drew there. Nothing without a terminal.
void DrawStatusLine(const std::string& text);
// Erases what DrawStatusLine drew, the cursor back at the line's start; nothing when it drew none.
void EraseStatusLine();
// Leaves what DrawStatusLine drew as an ordinary line, the cursor at the start of the next one;
// nothing when it drew none.
void EndStatusLine();
// Writes text and a line end to the console at once; a failed write is not reported.
void WriteConsoleLine(const std::string& text);

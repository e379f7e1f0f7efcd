// The help screen: the banner and the control file's help lines, with their colour markup.
#pragma once

// Clears the screen, writes the banner, an empty line and every help line, and ends the program
// with exitStatus (0 when help was asked for or no mode applies, 2 after a usage error).
[[noreturn]] void ShowHelp(int exitStatus);

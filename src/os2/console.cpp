#include "os2/console.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_io.h"
#include "host/interrupt.h"
#include "host/os2_error.h"
#include "os2/text_file.h"

std::uint8_t TextAttribute = 0x07;

namespace {

constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr char kBel = 7;
constexpr char kBs = 8;
constexpr char kLf = 10;
constexpr char kCr = 13;

// Unicode code points of the code-page-437 glyphs, byte 0 drawn as a blank.
constexpr char16_t kCodePage437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The text-mode palette lists blue before red; ANSI lists red first.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct ConsoleState {
  bool Terminal = false;  // the standard output is a terminal: a window with a cursor
  bool Failures = false;  // the text goes to the standard error (FailureLinesToStandardError)
  bool Escapes = false;   // the terminal understands control sequences (TERM is not dumb)
  bool Colors = false;    // ... and colors are wanted (NO_COLOR unset or empty)
  bool Utf8 = false;
  int Columns = 80;
  int Column = 0;                // the cursor column of the console's own output
  std::size_t StatusLength = 0;  // the length of the status line drawn, 0 when none
};

ConsoleState gConsole;

bool IsUtf8Locale() {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
  }
  // The program's own text handling is byte-wise; only the console needs to know the locale.
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

void AppendGlyph(std::string& out, unsigned char byte) {
  if (!gConsole.Utf8) {
    out += static_cast<char>(byte);
    return;
  }
  const unsigned code = kCodePage437[byte];
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// SGR for an attribute; 0x07 is the terminal's own colours.
std::string Sgr(std::uint8_t attribute) {
  if (attribute == kDefaultAttribute)
    return "\x1b[0m";
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string((foreground < 8 ? 30 : 90) + kAnsiColor[foreground & 7]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiColor[background]);
  if ((attribute & 0x80) != 0)
    sgr += ";5";
  sgr += 'm';
  return sgr;
}

int TargetHandle() {
  return gConsole.Failures ? STDERR_FILENO : STDOUT_FILENO;
}

// Failure lines are drawn as the console's own only when they reach the same kind of window.
bool DrawsOnTerminal() {
  return gConsole.Terminal && (!gConsole.Failures || isatty(STDERR_FILENO) == 1);
}

std::int32_t WriteAll(const std::string& bytes) {
  const int error = WriteAllToHost(TargetHandle(), bytes.data(), bytes.size());
  if (error == 0 || InterruptForLostOutput())
    return kNoError;
  return Os2CodeFromErrno(error);
}

// The terminal moves down and scrolls by itself; what the layer adds is the VIO behaviour that
// terminals lack: LF keeps the column, and the last column wraps at once rather than when the
// next character comes (so a full-width line and its line end leave an empty line).
std::string DrawOnTerminal(const char* bytes, int count) {
  std::string out;
  // The whole block is in one attribute; being in force before any LF, it also colors the line
  // that a scroll brings in (the terminal erases with the current background).
  const bool colored = gConsole.Colors && TextAttribute != kDefaultAttribute;
  if (colored)
    out += Sgr(TextAttribute);
  for (int i = 0; i < count; ++i) {
    const char byte = bytes[i];
    switch (byte) {
      case kCr:
        out += '\r';
        gConsole.Column = 0;
        break;
      case kLf:
        // A tty's output processing may turn LF into CR LF; index (ESC D) moves straight down.
        if (gConsole.Column == 0 || !gConsole.Escapes) {
          out += '\n';
        } else {
          out +=
              "\x1b"
              "D";
        }
        break;
      case kBs:
        if (gConsole.Column > 0) {
          out += '\b';
          --gConsole.Column;
        }
        break;
      case kBel:
        out += '\a';
        break;
      default:
        AppendGlyph(out, static_cast<unsigned char>(byte));
        if (++gConsole.Column == gConsole.Columns) {
          out += "\r\n";
          gConsole.Column = 0;
        }
        break;
    }
  }
  if (colored)
    out += Sgr(kDefaultAttribute);
  return out;
}

// Without a window the lines end as Linux lines do: the CR of a CR LF is left out.
std::int32_t DrawBlock(const char* bytes, int count) {
  if (DrawsOnTerminal())
    return WriteAll(DrawOnTerminal(bytes, count));
  std::string out;
  for (int i = 0; i < count; ++i) {
    const char byte = bytes[i];
    if (byte == kCr && i + 1 < count && bytes[i + 1] == kLf)
      continue;
    if (byte == kCr || byte == kLf || byte == kBs || byte == kBel) {
      out += byte;
    } else {
      AppendGlyph(out, static_cast<unsigned char>(byte));
    }
  }
  return WriteAll(out);
}

}  // namespace

void StartConsole() {
  gConsole = ConsoleState{};
  // The console follows the standard output: what the user redirects is never drawn on the
  // terminal behind the redirection.
  if (isatty(STDOUT_FILENO) == 1) {
    gConsole.Terminal = true;
    const char* term = std::getenv("TERM");
    const char* noColor = std::getenv("NO_COLOR");
    gConsole.Escapes = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    gConsole.Colors = gConsole.Escapes && (noColor == nullptr || *noColor == '\0');
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
      gConsole.Columns = size.ws_col;
  }
  gConsole.Utf8 = IsUtf8Locale();
  TextAttribute = kDefaultAttribute;
  BindConsole(Output, DrawBlock);
}

void SetTextColor(std::uint8_t value) {
  if (value > 15)
    value = static_cast<std::uint8_t>((value & 15) | 128);
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x70) | value);
}

void SetTextBackground(std::uint8_t value) {
  TextAttribute = static_cast<std::uint8_t>((TextAttribute & 0x8F) | ((value & 7) << 4));
}

void ClearScreen() {
  if (!gConsole.Terminal || !gConsole.Escapes)
    return;
  std::string out;
  if (gConsole.Colors)
    out += Sgr(TextAttribute);
  out += "\x1b[H\x1b[2J";
  if (gConsole.Colors)
    out += Sgr(kDefaultAttribute);
  // Clearing the screen never fails the program; a lost clear is harmless.
  WriteAll(out);
  gConsole.Column = 0;
}

void ResetConsoleColumn() {
  gConsole.Column = 0;
}

void UseStandardOutputAsConsole() {
  gConsole.Terminal = false;
  gConsole.Escapes = false;
  gConsole.Colors = false;
  gConsole.Column = 0;
  gConsole.StatusLength = 0;
}

void FailureLinesToStandardError() {
  gConsole.Failures = true;
}

bool ConsoleDrawsOnTerminal() {
  return DrawsOnTerminal();
}

bool ConsoleIsTerminal() {
  return gConsole.Terminal;
}

void DrawStatusLine(const std::string& text) {
  if (!gConsole.Terminal)
    return;
  // One column is kept free: a line that fills the window would wrap and scroll at once.
  const std::size_t width =
      gConsole.Columns > 1 ? static_cast<std::size_t>(gConsole.Columns - 1) : 1;
  const std::string shown = text.substr(0, width);
  std::string out = "\r";
  for (char byte : shown)
    AppendGlyph(out, static_cast<unsigned char>(byte));
  // Without control sequences, blanks overwrite the rest of a longer previous line.
  if (gConsole.Escapes)
    out += "\x1b[K";
  else if (shown.size() < gConsole.StatusLength)
    out += std::string(gConsole.StatusLength - shown.size(), ' ');
  WriteAll(out);
  gConsole.StatusLength = shown.size();
  gConsole.Column = 0;
}

void EraseStatusLine() {
  if (!gConsole.Terminal || gConsole.StatusLength == 0)
    return;
  if (gConsole.Escapes)
    WriteAll("\r\x1b[K");
  else
    WriteAll("\r" + std::string(gConsole.StatusLength, ' ') + "\r");
  gConsole.StatusLength = 0;
}

void EndStatusLine() {
  if (!gConsole.Terminal || gConsole.StatusLength == 0)
    return;
  WriteAll("\r\n");
  gConsole.StatusLength = 0;
}

void WriteConsoleLine(const std::string& text) {
  const std::string line = text + "\r\n";
  DrawBlock(line.data(), static_cast<int>(line.size()));
}

// Text files: the control file on disk (or its text in memory), and the standard output that the
// console draws.
// Failures never stop the program here: they leave a code in PendingIoError, and while a code is
// pending ReadLine gives an empty line, TextEof gives true and the write services do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

enum class TextMode : std::uint8_t { kClosed, kInput, kOutput };

// A disk file collects output in its buffer and hands it over 128 bytes at a time; a character
// device or pipe, and the console, get every write at once.
enum class TextDevice : std::uint8_t { kDiskFile, kCharacterDevice, kConsole };

// Draws a block of bytes on the console; returns 0 or an OS/2 return code.
using ConsoleWriter = std::int32_t (*)(const char* bytes, int count);

// How many bytes one read asks the system for, and how many bytes of a disk file's output are
// collected before they are written.
constexpr int kTextReadSize = 4096;
constexpr int kTextWriteSize = 128;

struct TextFile {
  ShortString Name;  // an OS/2 or host path; empty for a standard handle
  int Handle = -1;
  // When reading from memory: the bytes not yet buffered, read in place of Handle's.
  const char* Memory = nullptr;
  std::size_t MemoryLeft = 0;
  TextMode Mode = TextMode::kClosed;
  TextDevice Device = TextDevice::kDiskFile;
  ConsoleWriter Console = nullptr;
  char Buffer[kTextReadSize] = {};
  int BufferPos = 0;  // next byte to read or to fill
  int BufferEnd = 0;  // end of the valid bytes when reading
};

extern TextFile Input;   // the standard input, handle 0; never read
extern TextFile Output;  // the standard output, handle 1, until the console takes it over

// Opens Input and Output on handles 0 and 1 (process start) and registers their closing as the
// last exit step (io_error.h): Input, then Output, which hands over what is still pending.
void OpenStandardFiles();
// Makes file a console: from now on every write goes to writer at once.
void BindConsole(TextFile& file, ConsoleWriter writer);

// Gives a closed file its name.
void AssignText(TextFile& file, const ShortString& name);
// Opens the named file for reading (an empty name: handle 0). Closes it first when open. Opening
// never waits (for a FIFO's writer, say); Device tells a regular file (kDiskFile) from anything
// else, which is then read as a device, waiting for its data.
void OpenTextRead(TextFile& file);
// Opens the file for reading bytes from memory, which must stay in place until it is closed. They
// are buffered and split into lines exactly as a file's contents are. Closes it first when open.
void OpenTextReadMemory(TextFile& file, std::string_view bytes);
// What the open file is, in words for a message: "a regular file", "a directory", "a FIFO", "a
// socket", "a character device", "a block device", "text in memory" or, when the system cannot
// tell, "a file of unknown kind".
const char* DescribeOpenFile(const TextFile& file);
// Creates or replaces the named file for writing (an empty name: handle 1). A read-only file is
// refused with 5, also for root.
void OpenTextWrite(TextFile& file);
// Reads up to 255 characters up to the next CR, LF or Ctrl-Z and skips the rest of the line: a CR
// and one LF that follows it, or a lone LF. Not open for input: 104.
void ReadLine(TextFile& file, ShortString& line);
// True when no data is left or the next character is Ctrl-Z. Not open for input: 104.
bool TextEof(TextFile& file);
// The write items: a text, a number in decimal, one character. Not open for output: 105. A disk
// write that cannot complete (a full disk, a file-size limit) gives 101.
void WriteText(TextFile& file, const ShortString& text);
void WriteNumber(TextFile& file, std::int32_t number);
void WriteChar(TextFile& file, char character);
// Writes CR LF and hands everything pending to the system.
void WriteLineEnd(TextFile& file);
// Hands what the buffer holds to the system now, when the file is open for output.
void FlushText(TextFile& file);
// Writes out the buffer and closes the handle (never 0, 1 or 2). Not open: 103.
void CloseText(TextFile& file);

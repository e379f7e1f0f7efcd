#include "os2/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/host_io.h"
#include "host/os2_error.h"
#include "os2/io_error.h"
#include "os2/path_mapping.h"

TextFile Input;
TextFile Output;

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kCtrlZ = 26;

// Hands bytes to the system. A disk that takes less than all of them is full (or the file has
// reached its size limit): that is the disk write error, whatever errno says.
void WriteOut(TextFile& file, const char* bytes, int count) {
  if (file.Device == TextDevice::kConsole) {
    const std::int32_t code = file.Console(bytes, count);
    if (code != 0)
      SetIoErrorFromOs2(code);
    return;
  }
  const int error = WriteAllToHost(file.Handle, bytes, static_cast<std::size_t>(count));
  if (error == 0)
    return;
  if (file.Device == TextDevice::kDiskFile &&
      (error == ENOSPC || error == EFBIG || error == EDQUOT)) {
    PendingIoError = kDiskWriteError;
    return;
  }
  SetIoErrorFromErrno(error);
}

void Flush(TextFile& file) {
  if (file.BufferPos == 0)
    return;
  const int count = file.BufferPos;
  file.BufferPos = 0;
  WriteOut(file, file.Buffer, count);
}

// The common start of every write item: nothing while an error is pending.
bool ReadyForOutput(TextFile& file) {
  if (PendingIoError != 0)
    return false;
  if (file.Mode != TextMode::kOutput) {
    PendingIoError = kNotOpenForOutput;
    return false;
  }
  return true;
}

void PutBytes(TextFile& file, const char* bytes, int count) {
  while (count > 0 && PendingIoError == 0) {
    const int room = kTextWriteSize - file.BufferPos;
    const int taken = count < room ? count : room;
    std::memcpy(file.Buffer + file.BufferPos, bytes, static_cast<std::size_t>(taken));
    file.BufferPos += taken;
    bytes += taken;
    count -= taken;
    if (file.BufferPos == kTextWriteSize)
      Flush(file);
  }
}

// Devices and the console get each write at once; a disk file waits for a full buffer.
void EndItem(TextFile& file) {
  if (file.Device != TextDevice::kDiskFile)
    Flush(file);
}

bool ReadyForInput(TextFile& file) {
  if (PendingIoError != 0)
    return false;
  if (file.Mode != TextMode::kInput) {
    PendingIoError = kNotOpenForInput;
    return false;
  }
  return true;
}

// Makes sure a byte is buffered; false at the end of the data or after a read failure.
bool FillBuffer(TextFile& file) {
  if (file.BufferPos < file.BufferEnd)
    return true;
  if (file.Memory != nullptr) {
    const std::size_t taken = std::min(file.MemoryLeft, sizeof file.Buffer);
    std::memcpy(file.Buffer, file.Memory, taken);
    file.Memory += taken;
    file.MemoryLeft -= taken;
    file.BufferPos = 0;
    file.BufferEnd = static_cast<int>(taken);
    return taken > 0;
  }
  ssize_t got;
  do {
    got = read(file.Handle, file.Buffer, sizeof file.Buffer);
  } while (got < 0 && errno == EINTR);
  file.BufferPos = 0;
  file.BufferEnd = got > 0 ? static_cast<int>(got) : 0;
  if (got < 0)
    SetIoErrorFromErrno(errno);
  return got > 0;
}

bool PeekByte(TextFile& file, char& byte) {
  if (PendingIoError != 0 || !FillBuffer(file))
    return false;
  byte = file.Buffer[file.BufferPos];
  return true;
}

TextDevice DeviceOf(int handle) {
  struct stat info {};
  if (fstat(handle, &info) == 0 && S_ISREG(info.st_mode))
    return TextDevice::kDiskFile;
  return TextDevice::kCharacterDevice;
}

bool OpenHostPath(TextFile& file, std::string& host) {
  const std::int32_t code = HostPathOf(file.Name, host);
  if (code != 0) {
    SetIoErrorFromOs2(code);
    return false;
  }
  return true;
}

// The exit step: Input, then Output, whose closing hands over what is still pending.
void CloseStandardFiles() {
  if (Input.Mode != TextMode::kClosed)
    CloseText(Input);
  if (Output.Mode != TextMode::kClosed)
    CloseText(Output);
}

}  // namespace

void OpenStandardFiles() {
  Input = TextFile{};
  Input.Handle = STDIN_FILENO;
  Input.Mode = TextMode::kInput;
  Output = TextFile{};
  Output.Handle = STDOUT_FILENO;
  Output.Mode = TextMode::kOutput;
  Output.Device = DeviceOf(STDOUT_FILENO);
  SetExitStep(CloseStandardFiles);
}

void BindConsole(TextFile& file, ConsoleWriter writer) {
  file.Device = TextDevice::kConsole;
  file.Console = writer;
}

void AssignText(TextFile& file, const ShortString& name) {
  file.Name = name;
}

void OpenTextRead(TextFile& file) {
  if (file.Mode != TextMode::kClosed)
    CloseText(file);
  if (file.Name.Empty()) {
    file.Handle = STDIN_FILENO;
  } else {
    std::string host;
    if (!OpenHostPath(file, host))
      return;
    // Without O_NONBLOCK a FIFO would hold the open until some writer came along.
    const int handle = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (handle < 0) {
      SetIoErrorFromOs2(Os2CodeFromErrnoAt(errno, host));
      return;
    }
    file.Handle = handle;
    file.Device = DeviceOf(handle);
    // Reading a device or FIFO waits for its data, as reading any handle does.
    const int flags = fcntl(handle, F_GETFL);
    if (file.Device != TextDevice::kDiskFile && flags >= 0)
      fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
  }
  file.Mode = TextMode::kInput;
  file.BufferPos = file.BufferEnd = 0;
}

void OpenTextReadMemory(TextFile& file, std::string_view bytes) {
  if (file.Mode != TextMode::kClosed)
    CloseText(file);
  file.Handle = -1;
  // A view of no bytes may have no address; the file still reads from memory, and finds its end.
  file.Memory = bytes.empty() ? "" : bytes.data();
  file.MemoryLeft = bytes.size();
  file.Mode = TextMode::kInput;
  file.BufferPos = file.BufferEnd = 0;
}

const char* DescribeOpenFile(const TextFile& file) {
  if (file.Memory != nullptr)
    return "text in memory";
  struct stat info {};
  if (fstat(file.Handle, &info) != 0)
    return "a file of unknown kind";
  if (S_ISREG(info.st_mode))
    return "a regular file";
  if (S_ISDIR(info.st_mode))
    return "a directory";
  if (S_ISFIFO(info.st_mode))
    return "a FIFO";
  if (S_ISSOCK(info.st_mode))
    return "a socket";
  if (S_ISCHR(info.st_mode))
    return "a character device";
  if (S_ISBLK(info.st_mode))
    return "a block device";
  return "a file of unknown kind";
}

void OpenTextWrite(TextFile& file) {
  if (file.Mode != TextMode::kClosed)
    CloseText(file);
  if (file.Name.Empty()) {
    file.Handle = STDOUT_FILENO;
  } else {
    std::string host;
    if (!OpenHostPath(file, host))
      return;
    // OS/2 never replaces a read-only file; root on Linux could, so the owner's write bit decides.
    struct stat info {};
    if (stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
      SetIoErrorFromOs2(kAccessDenied);
      return;
    }
    const int handle = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle < 0) {
      SetIoErrorFromOs2(Os2CodeFromErrnoAt(errno, host));
      return;
    }
    file.Handle = handle;
  }
  file.Mode = TextMode::kOutput;
  file.Device = DeviceOf(file.Handle);
  file.BufferPos = file.BufferEnd = 0;
}

void ReadLine(TextFile& file, ShortString& line) {
  line = ShortString();
  if (!ReadyForInput(file))
    return;
  char kept[ShortString::kCapacity];
  int count = 0;
  char byte = 0;
  const auto endsLine = [](char c) { return c == kCr || c == kLf || c == kCtrlZ; };
  // The buffered bytes up to the line end, a buffer at a time.
  bool ended = false;
  while (!ended && PeekByte(file, byte)) {
    const char* start = file.Buffer + file.BufferPos;
    const char* end =
        std::find_if(start, static_cast<const char*>(file.Buffer) + file.BufferEnd, endsLine);
    ended = end != static_cast<const char*>(file.Buffer) + file.BufferEnd;
    const int taken = std::min(static_cast<int>(end - start), ShortString::kCapacity - count);
    std::memcpy(kept + count, start, static_cast<std::size_t>(taken));
    count += taken;
    // The rest of a long line is skipped.
    file.BufferPos += static_cast<int>(end - start);
  }
  line = ShortString(std::string_view(kept, static_cast<std::size_t>(count)));
  // Then its line end: CR with one LF right after it, or the LF alone that Linux editors write. A
  // Ctrl-Z stays for TextEof.
  if (PeekByte(file, byte) && byte == kCr) {
    ++file.BufferPos;
    if (PeekByte(file, byte) && byte == kLf)
      ++file.BufferPos;
  } else if (PeekByte(file, byte) && byte == kLf) {
    ++file.BufferPos;
  }
}

bool TextEof(TextFile& file) {
  if (!ReadyForInput(file))
    return true;
  char byte = 0;
  return !PeekByte(file, byte) || byte == kCtrlZ;
}

void WriteText(TextFile& file, const ShortString& text) {
  if (!ReadyForOutput(file))
    return;
  PutBytes(file, text.Data(), text.Length());
  EndItem(file);
}

void WriteNumber(TextFile& file, std::int32_t number) {
  if (!ReadyForOutput(file))
    return;
  const std::string digits = std::to_string(number);
  PutBytes(file, digits.data(), static_cast<int>(digits.size()));
  EndItem(file);
}

void WriteChar(TextFile& file, char character) {
  if (!ReadyForOutput(file))
    return;
  PutBytes(file, &character, 1);
  EndItem(file);
}

void WriteLineEnd(TextFile& file) {
  if (!ReadyForOutput(file))
    return;
  const char lineEnd[2] = {kCr, kLf};
  PutBytes(file, lineEnd, 2);
  if (file.Device != TextDevice::kDiskFile)
    Flush(file);
}

void FlushText(TextFile& file) {
  if (file.Mode == TextMode::kOutput)
    Flush(file);
}

void CloseText(TextFile& file) {
  if (file.Mode == TextMode::kClosed) {
    PendingIoError = kFileNotOpen;
    return;
  }
  // Unlike the write items, closing runs while a code is pending, and replaces that code only
  // when it fails itself: what was written before the failure still reaches the file.
  if (file.Mode == TextMode::kOutput)
    Flush(file);
  file.BufferPos = file.BufferEnd = 0;
  const int handle = file.Handle;
  file.Mode = TextMode::kClosed;
  file.Handle = -1;
  file.Memory = nullptr;
  file.MemoryLeft = 0;
  if (handle > STDERR_FILENO && close(handle) != 0)
    SetIoErrorFromErrno(errno);
}

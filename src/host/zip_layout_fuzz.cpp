// Fuzz target for the reader of what a ZIP holds outside its members, which reads the bytes of any
// archive a conversion is given: whatever they are, it must end, read nothing outside the file,
// and count no more bytes outside the members than the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/zip_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("zip", MFD_CLOEXEC);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size))
    std::abort();
  const ZipLayout layout = ReadZipLayout(fd, size);
  close(fd);
  const std::uint64_t outside =
      layout.BytesBefore + layout.BytesBetween + layout.BytesAfter + layout.Comment.size();
  if (outside > size)
    std::abort();
  if (!layout.IsZip && (outside != 0 || layout.StoredMimetypeFirst))
    std::abort();
  return 0;
}

// Writing to a host descriptor. Only platform sources include this.
#pragma once

#include <cstddef>

// Writes all count bytes to fd, trying again after an interrupted write. Returns 0, or the errno
// of the write that failed; ENOSPC when the system takes no byte at all.
[[nodiscard]] int WriteAllToHost(int fd, const char* bytes, std::size_t count);

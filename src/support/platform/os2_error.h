// The one table from host errno values to OS/2 return codes. Only platform sources include it.
#pragma once

#include <cstdint>
#include <string>

// OS/2 return codes the services give.
enum Os2Code : std::int32_t {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteProtect = 19,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kInvalidParameter = 87,
  kInterrupted = 95,
  kOpenFailed = 110,
  kDiskFull = 112,
  kBadExeFormat = 193,
  kFilenameTooLong = 206,
};

// The OS/2 return code for a host errno value. A service whose meaning differs (a missing
// directory on the way rather than a missing last component) decides that before it asks.
std::int32_t Os2CodeFromErrno(int error);
// As Os2CodeFromErrno, for a service on the host path host: a missing entry gives 2 when the
// directory that should hold it exists and 3 when that directory is missing too.
std::int32_t Os2CodeFromErrnoAt(int error, const std::string& host);

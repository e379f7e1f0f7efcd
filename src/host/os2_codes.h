// The OS/2 return codes the services give, by name. Every layer may include this; the errno
// mapping that produces them is in os2_error.h, for the platform alone.
#pragma once

#include <cstdint>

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

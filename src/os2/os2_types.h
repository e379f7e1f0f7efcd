// What OS/2 says about a directory entry: its attribute bits and its packed time stamp.
#pragma once

#include <cstdint>

constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

// The search sets that find every file (no directory), and every entry.
constexpr std::uint8_t kAttrAnyFile = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
constexpr std::uint8_t kAttrAnyEntry = kAttrAnyFile | kAttrDirectory;

// A file's last-write date (high 16 bits) and time (low 16 bits) in the packed DOS layout, two
// seconds a step.
using PackedFileTime = std::uint32_t;

// Splitting the candidates of a batch among runs that do not talk to each other (DUV2_SHARD), so
// that runs on several machines share one directory on shared storage.
#pragma once

#include <cstdint>
#include <string_view>

#include "os2/run_end.h"

// Shard Number of Count: the names whose FnvHash modulo Count is Number - 1. {1, 1}, the default,
// takes every name.
struct Shard {
  std::uint64_t Number = 1;
  std::uint64_t Count = 1;
};

// The 64-bit FNV-1a hash of bytes (offset basis 14695981039346656037, prime 1099511628211).
std::uint64_t FnvHash(std::string_view bytes);

// True when shard takes name: a file name without its directory, its bytes as the directory holds
// them.
bool InShard(const Shard& shard, std::string_view name);

// Reads text as K/N: two numbers in decimal digits alone, no sign or blank, 1 <= K <= N, each
// within 64 bits. False, and shard unchanged, for anything else.
bool ParseShard(std::string_view text, Shard& shard);

// Sets shard to the one DUV2_SHARD asks for: {1, 1} when it is unset or empty. Any value
// ParseShard refuses ends the program with status 78 after one line on the standard error naming
// the variable and the value.
RunEnd ShardWanted(Shard& shard);

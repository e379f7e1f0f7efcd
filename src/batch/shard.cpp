#include "batch/shard.h"

#include <limits>
#include <string>

#include "host/standard_error.h"
#include "os2/process_environment.h"

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
// EX_CONFIG: the run was set up wrongly, as with an unusable DUV2_DRIVES.
constexpr int kShardExitStatus = 78;

constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

// Decimal digits alone, the whole of text: no sign, no blank, nothing after them.
bool ReadNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty())
    return false;
  std::uint64_t read = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (read > (kMaxNumber - digit) / 10)
      return false;
    read = read * 10 + digit;
  }
  value = read;
  return true;
}

}  // namespace

std::uint64_t FnvHash(std::string_view bytes) {
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

bool InShard(const Shard& shard, std::string_view name) {
  return FnvHash(name) % shard.Count == shard.Number - 1;
}

bool ParseShard(std::string_view text, Shard& shard) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos)
    return false;
  Shard read;
  if (!ReadNumber(text.substr(0, slash), read.Number) ||
      !ReadNumber(text.substr(slash + 1), read.Count))
    return false;
  if (read.Number < 1 || read.Number > read.Count)
    return false;
  shard = read;
  return true;
}

RunEnd ShardWanted(Shard& shard) {
  shard = Shard{};
  const std::string value = GetEnvVar("DUV2_SHARD").Str();
  if (value.empty())
    return RunEnd::GoesOn();
  // A run that took a wrong share, or every archive, would convert what another machine was
  // meant to, or leave a share to no one: nothing has run yet, and nothing does.
  if (!ParseShard(value, shard)) {
    WriteStandardError("duv2: DUV2_SHARD \"" + value +
                       "\" is not K/N with 1 <= K <= N, such as 2/4; nothing was converted");
    return RunEnd::WithStatus(kShardExitStatus);
  }
  return RunEnd::GoesOn();
}

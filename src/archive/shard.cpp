#include "archive/shard.h"

#include <charconv>
#include <string>
#include <system_error>

#include "support/platform/io_error.h"
#include "support/platform/process.h"
#include "support/platform/standard_error.h"

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
// EX_CONFIG: the run was set up wrongly, as with an unusable DUV2_DRIVES.
constexpr int kShardExitStatus = 78;

// from_chars alone would take a prefix ("2x"); for an unsigned number it takes no sign and no
// blank. The whole of text must be the number.
bool ReadNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty())
    return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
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

Shard ShardWanted() {
  Shard shard;
  const std::string value = GetEnvVar("DUV2_SHARD").Str();
  if (value.empty())
    return shard;
  // A run that took a wrong share, or every archive, would convert what another machine was
  // meant to, or leave a share to no one: nothing has run yet, and nothing does.
  if (!ParseShard(value, shard)) {
    WriteStandardError("duv2: DUV2_SHARD \"" + value +
                       "\" is not K/N with 1 <= K <= N, such as 2/4; nothing was converted");
    Terminate(kShardExitStatus);
  }
  return shard;
}

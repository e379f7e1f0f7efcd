#include "archive/holding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "control/control_tables.h"
#include "host/tree_traits.h"
#include "proof/archive_inventory.h"

namespace {

// What a tree may hold that a type cannot keep.
constexpr std::uint8_t kAbsoluteLinks = 1;
constexpr std::uint8_t kChainedLinks = 2;
constexpr std::uint8_t kOldTimes = 4;
constexpr std::uint8_t kSeveralFiles = 8;
constexpr std::uint8_t kFifosOrDevices = 16;

struct Limits {
  std::string_view Type;
  std::uint8_t CannotHold;
};

// The types whose packers are known here and what they lose: 7z stores an absolute link below
// the directory it unpacks into and a link to a link as a copy, zip has no time before 1980, and
// a compressed file is one file. zip leaves FIFOs and devices out and 7z stores them as empty
// files, so no check could pass; and a 7z that opens them (p7zip 16.02 does) waits for ever for
// a FIFO's writer, or packs a device's data. tar and cpio keep them as they are. Types not listed
// are not named, as nothing is known of them.
constexpr Limits kLimits[] = {
    {"ZIP", kOldTimes | kFifosOrDevices},
    {"JAR", kOldTimes | kFifosOrDevices},
    {"7Z", kAbsoluteLinks | kChainedLinks | kFifosOrDevices},
    {"TAR", 0},
    {"TAR.GZ", 0},
    {"TGZ", 0},
    {"TAR.BZ2", 0},
    {"TBZ2", 0},
    {"TBZ", 0},
    {"TAR.XZ", 0},
    {"TXZ", 0},
    {"TAR.ZST", 0},
    {"TZST", 0},
    {"TAR.LZ4", 0},
    {"TAR.LZMA", 0},
    {"TLZ", 0},
    {"TAR.LZ", 0},
    {"CPIO", 0},
    {"GZ", kSeveralFiles},
    {"BZ2", kSeveralFiles},
    {"XZ", kSeveralFiles},
    {"ZST", kSeveralFiles},
    {"LZ4", kSeveralFiles},
};

const Limits* LimitsOf(const ShortString& type) {
  ShortString upper = UpperStr(type);
  Trim(upper);
  for (const Limits& limits : kLimits) {
    if (limits.Type == upper.View())
      return &limits;
  }
  return nullptr;
}

std::uint8_t HeldBy(const TreeTraits& traits) {
  std::uint8_t held = 0;
  if (traits.AbsoluteLink)
    held |= kAbsoluteLinks;
  if (traits.ChainedLink)
    held |= kChainedLinks;
  if (traits.Before1980)
    held |= kOldTimes;
  if (traits.FifoOrDevice)
    held |= kFifosOrDevices;
  if (!traits.OnlyOneFile)
    held |= kSeveralFiles;
  return held;
}

std::string InWords(std::uint8_t what) {
  static constexpr std::pair<std::uint8_t, const char*> kWords[] = {
      {kAbsoluteLinks, "absolute links"},
      {kChainedLinks, "links to links"},
      {kOldTimes, "times before 1980"},
      {kSeveralFiles, "more than one file"},
      {kFifosOrDevices, "FIFOs or devices"}};
  std::string words;
  for (const auto& [bit, text] : kWords) {
    if ((what & bit) != 0)
      words += (words.empty() ? "" : " and ") + std::string(text);
  }
  return words;
}

// "it holds X, which T, U can hold" for what of held the type of limits loses among those in
// asked; empty when it loses none of them.
std::string Lost(const Limits& limits, std::uint8_t held, std::uint8_t asked) {
  const std::uint8_t lost = held & limits.CannotHold & asked;
  if (lost == 0)
    return std::string();
  std::string types;
  for (const ArchiverEntry& entry : ArchiverTable) {
    const Limits* other = LimitsOf(entry.Type);
    ShortString add = entry.AddCmd;
    Trim(add);
    if (other == nullptr || other == &limits || add.Empty() || (other->CannotHold & held) != 0)
      continue;
    types += (types.empty() ? "" : ", ") + std::string(other->Type);
  }
  return "it holds " + InWords(lost) + ", which " +
         (types.empty() ? "no defined type is known to hold" : types + " can hold");
}

}  // namespace

std::string WhatOthersCanHold(const ShortString& type, const std::string& tree) {
  const Limits* limits = LimitsOf(type);
  if (limits == nullptr || limits->CannotHold == 0)
    return std::string();
  return Lost(*limits, HeldBy(ReadTreeTraits(tree)), limits->CannotHold);
}

std::string WhyCannotHold(const ShortString& type, const TreeTraits& traits) {
  const Limits* limits = LimitsOf(type);
  if (limits == nullptr || limits->CannotHold == 0)
    return std::string();
  const std::string lost = Lost(*limits, HeldBy(traits), limits->CannotHold);
  if (lost.empty())
    return std::string();
  return std::string(limits->Type) + " cannot hold it: " + lost;
}

bool TakesOneFile(const ShortString& type) {
  const Limits* limits = LimitsOf(type);
  return limits != nullptr && (limits->CannotHold & kSeveralFiles) != 0;
}

TreeTraits TraitsOf(const ArchiveInventory& inventory) {
  TreeTraits traits;
  traits.Entries = inventory.Members.size();
  traits.OnlyOneFile =
      inventory.Members.size() == 1 && inventory.Members.front().Kind == MemberKind::kFile;
  std::unordered_set<std::string> links;
  for (const ArchiveMember& member : inventory.Members) {
    if (member.Kind == MemberKind::kSymbolicLink)
      links.insert(member.Path);
    if (member.FifoOrDevice)
      traits.FifoOrDevice = true;
  }
  for (const ArchiveMember& member : inventory.Members) {
    if (member.Kind != MemberKind::kSymbolicLink || member.LinkTarget.empty())
      continue;
    if (member.LinkTarget.front() == '/') {
      traits.AbsoluteLink = true;
      continue;
    }
    // The target read in the link's own directory, "." components dropped.
    const std::size_t slash = member.Path.rfind('/');
    std::string target =
        (slash == std::string::npos ? std::string() : member.Path.substr(0, slash + 1)) +
        member.LinkTarget;
    while (target.rfind("./", 0) == 0)
      target.erase(0, 2);
    if (links.count(target) != 0)
      traits.ChainedLink = true;
  }
  return traits;
}

std::string WhyCannotTake(const ShortString& type, const std::string& tree) {
  constexpr std::uint8_t kBeforeTheAddRun = kOldTimes | kSeveralFiles | kFifosOrDevices;
  const Limits* limits = LimitsOf(type);
  if (limits == nullptr || (limits->CannotHold & kBeforeTheAddRun) == 0)
    return std::string();
  const std::string lost = Lost(*limits, HeldBy(ReadTreeTraits(tree)), kBeforeTheAddRun);
  if (lost.empty())
    return std::string();
  return std::string(limits->Type) + " cannot hold it: " + lost;
}

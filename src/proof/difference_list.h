// The differences a comparison of two trees finds, one text each: the first few in byte order of
// their relative paths, and how many there are in all.
#pragma once

#include <cstddef>
#include <queue>
#include <string>
#include <vector>

class DifferenceList {
 public:
  // Keeps the first limit texts; 0 keeps none and only counts.
  explicit DifferenceList(std::size_t limit) : limit_(limit) {}
  // The difference text at path (relative, without a trailing slash), which orders it.
  void Add(const std::string& path, std::string text);
  // The texts kept, in order of their paths (and texts at one path); empties the list.
  std::vector<std::string> Texts();
  std::size_t Total() const { return total_; }

 private:
  struct Difference {
    std::string Path;
    std::string Text;
    bool operator<(const Difference& other) const;
  };

  std::size_t limit_;
  std::size_t total_ = 0;
  // The smallest limit_ differences so far, the greatest on top.
  std::priority_queue<Difference> kept_;
};

#include "proof/difference_list.h"

#include <tuple>
#include <utility>

bool DifferenceList::Difference::operator<(const Difference& other) const {
  return std::tie(Path, Text) < std::tie(other.Path, other.Text);
}

void DifferenceList::Add(const std::string& path, std::string text) {
  ++total_;
  if (limit_ == 0)
    return;
  Difference difference{path, std::move(text)};
  if (kept_.size() < limit_) {
    kept_.push(std::move(difference));
  } else if (difference < kept_.top()) {
    kept_.pop();
    kept_.push(std::move(difference));
  }
}

std::vector<std::string> DifferenceList::Texts() {
  std::vector<std::string> texts(kept_.size());
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
    *it = kept_.top().Text;
    kept_.pop();
  }
  return texts;
}

#include "support/platform/drives.h"

#include <string>

// First cut: host paths pass through, C: is the host root. Drive mapping arrives with the file
// system services.
void StartDrives() {}

std::int32_t HostPathOf(const ShortString& path, std::string& host) {
  std::string text = path.Str();
  if (!text.empty() && text[0] == '/') {
    host = text;
    return 0;
  }
  if (text.size() >= 2 && text[1] == ':') text = text.substr(2);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  host = text;
  return 0;
}

bool Os2PathOf(std::string_view host, ShortString& path) {
  std::string text = "C:";
  for (char c : host) text += c == '/' ? '\\' : c;
  path = ShortString(std::string_view(text));
  return true;
}

#include "host/host_path.h"

#include <limits.h>

#include <cstdio>

HostComponents SplitHostPath(std::string_view host) {
  HostComponents parts;
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t end = host.find('/', start);
    if (end == std::string_view::npos)
      end = host.size();
    if (end > start)
      parts.emplace_back(host.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void AppendResolved(std::string_view text, HostComponents& components) {
  for (std::string& part : SplitHostPath(text)) {
    if (part == "..") {
      if (!components.empty())
        components.pop_back();
    } else if (part != ".") {
      components.push_back(std::move(part));
    }
  }
}

std::string JoinHostPath(const std::string& root, const HostComponents& components) {
  std::string host = root;
  for (const std::string& component : components) {
    if (host.empty() || host.back() != '/')
      host += '/';
    host += component;
  }
  return host;
}

std::string HostChild(const std::string& dir, std::string_view name) {
  std::string host = dir;
  if (host.empty() || host.back() != '/')
    host += '/';
  host += name;
  return host;
}

bool HostPathFits(std::string_view host) {
  return host.size() < PATH_MAX;
}

std::string HostParent(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string WithoutTrailingSlashes(std::string host) {
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  return host;
}

std::string_view HostBaseName(std::string_view host) {
  const std::size_t slash = host.find_last_of('/');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

bool HostPathWithin(std::string_view inner, std::string_view outer) {
  if (outer.empty() || inner.substr(0, outer.size()) != outer)
    return false;
  return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

std::string EscapedPath(std::string_view path) {
  std::string text;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    } else if (c == '\\') {
      text += "\\\\";
    } else {
      text += c;
    }
  }
  return text;
}

// Host path texts: joining and splitting at "/". Nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names between the slashes of a host path, in order, as spelt: empty ones (from "//" or a
// leading or trailing "/") are left out, "." and ".." are kept.
using HostComponents = std::vector<std::string>;
HostComponents SplitHostPath(std::string_view host);
// Appends the components of the host path text to components, resolving them as the system
// would without looking: "." and empty ones vanish, ".." takes the last one back and stops at the
// top.
void AppendResolved(std::string_view text, HostComponents& components);
// root followed by each of components, one "/" between each two; root alone when there are none.
std::string JoinHostPath(const std::string& root, const HostComponents& components);
// dir and name with one "/" between them.
std::string HostChild(const std::string& dir, std::string_view name);
// True when the system takes host as a path: shorter than PATH_MAX.
bool HostPathFits(std::string_view host);
// The host directory that holds host: "/" for a name at the top, "." for a bare name.
std::string HostParent(const std::string& host);
// host without the slashes at its end, "/" itself kept; "link/" would have the host follow the
// link that a service means to see as itself.
std::string WithoutTrailingSlashes(std::string host);
// What follows the last "/" of host (all of it when there is none).
std::string_view HostBaseName(std::string_view host);
// path as a line of the program shows it: bytes 0 to 31 and 127 as \xNN and a backslash as \\, so
// that a name, which may hold any byte but the slash and NUL, can never break or forge a line.
std::string EscapedPath(std::string_view path);
// True when the host path inner is outer or lies below it, comparing the texts: both must be
// spelt alike (canonical, say). An empty outer holds nothing.
bool HostPathWithin(std::string_view inner, std::string_view outer);

// The program's banner: its name and version, then the credit. The driver and the help screen
// show it, and the default control file repeats it in its header.
#pragma once

#include <string_view>

inline constexpr std::string_view kBanner = "DUV2 v1.02 Copyright (C) 2026 the DUV2 developers";

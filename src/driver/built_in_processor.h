// The build ID of the duv2cmd built together with this program (lower-case hex; empty when the
// build could not read it). Defined in a source file the build writes once duv2cmd is linked.
#pragma once

extern const char kDuv2cmdBuildId[];

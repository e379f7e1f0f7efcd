// A hook for tests, which no program source includes.
#pragma once

#include <cstdint>

// Makes AvailableMemory return bytes from now on.
void SetAvailableMemoryForTest(std::int32_t bytes);

#pragma once

#include <cstdint>

// Windows versions as codes that compare in order of release; 0 is unknown.
inline constexpr uint32_t WINXP = 1060;
inline constexpr uint32_t WIN7 = 1070;
inline constexpr uint32_t WIN8 = 1080;
inline constexpr uint32_t WIN81 = 1081;
inline constexpr uint32_t WIN10 = 110000000;  // and later, plus the build number

namespace Utility {

// Cached once known. GetVersionEx would answer what the host's manifest admits to; these two sources do not.
uint32_t GetSystemVersion();
uint32_t GetSystemVersionByKernel32();
uint32_t GetSystemVersionByRtlGetVersion();

// The code of a version, logged in the name of `source`.
uint32_t SystemVersionCode(const char* source, uint32_t major, uint32_t minor, uint32_t build);

}  // namespace Utility

// Control of the scaled test clock (platform/scaled). Test programs only.
#pragma once

#include <cstdint>

namespace zuv {

// Restarts the clock at offset_ms, running factor times faster than real time.
void scaled_clock_configure(double factor, std::uint32_t offset_ms);
double scaled_clock_factor();

}  // namespace zuv

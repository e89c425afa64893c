#pragma once

#include <array>
#include <cstddef>

namespace lv::icc {

constexpr std::size_t template_size = 30256;

// The device-link profile (RGB to RGB, 17-point A2B0 CLUT holding the identity) from which the
// colour-lookup profile sent to Photoshop is built: "desc" "neutral.3dl", a "cprt" notice, a
// "pseq" of two empty entries and the A2B0 tag; its profile ID is the MD5 of the profile.
extern const std::array<unsigned char, template_size> template_data;

} // namespace lv::icc

#pragma once

// Helpers shared by the sources of the image operations; not part of the public interface.

#include "lv/foundation/exception.h"
#include "lv/image/image_simple.h"

#include <cmath>
#include <string>
#include <type_traits>

namespace lv::detail {

// The pixel data of the crossbreed kind must be its own before anything writes into it: the
// kind reads its rows through the const accessor, which does not detach shared data.
template <typename Impl> void detach_pixels(image_unified<Impl>& image)
{
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        if (!image.image.isNull())
            image.image.QImage::bits();
}

// The refusal of a pixel size an operation does not serve, e.g. "ERROR: blur currently only
// available for a bpp of 4."
[[noreturn]] inline void refuse_bytes_per_pixel(const std::string& operation, const std::string& widths)
{
    throw exception("ERROR: " + operation + " currently only available for a bpp of " + widths + ".");
}

// Refuses NaN and infinite arguments, which no sampling or drawing arithmetic can place.
inline void require_finite(const std::string& operation, const std::string& argument, float value)
{
    if (!std::isfinite(value))
        throw exception("ERROR: " + operation + " needs a finite " + argument + ".");
}

} // namespace lv::detail

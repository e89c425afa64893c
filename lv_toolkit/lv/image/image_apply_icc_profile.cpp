/*
 * Runs a Little CMS transform over a four-byte image in place, with bands of whole rows as the
 * units of work. A null transform is reported on standard error and an empty image is passed over
 * silently; both leave the pixels as they are.
 */
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/image_simple.h"
#include "lv/image/image_threaded_process.h"

#include <iostream>

namespace lv {

template <> void image_unified<image_simple<4, unsigned char>>::apply_icc_profile(cmsHTRANSFORM transform)
{
    LV_ASSERT(bytes_per_pixel() == 4);
    if (!transform) {
        std::cerr << "apply_icc_profile"
                  << " No icc_profile_transform" << std::endl;
        return;
    }
    if (!image.data || image.width <= 0 || image.height <= 0)
        return;
    const auto width = static_cast<cmsUInt32Number>(image.width);
    const cmsUInt32Number stride = width * 4u;
    // Little CMS keeps a transform's cache per call, so the bands may share one transform.
    image_threaded_process<image_simple<4, unsigned char>, 0>(
        *this, QRect(0, 0, image.width, image.height),
        [transform, width, stride](image_unified<image_simple<4, unsigned char>>& self, QRect band) {
            unsigned char* first = self.image.row(band.top());
            // One pointer and one stride serve input and output, so the transform must use four
            // bytes per pixel on both sides.
            cmsDoTransformLineStride(transform, first, first, width, static_cast<cmsUInt32Number>(band.height()),
                                     stride, stride, 1, 1);
        },
        false);
}

} // namespace lv

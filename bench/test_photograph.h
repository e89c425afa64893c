#pragma once

// The benchmarks' 24-megapixel photograph: a Debian package's photograph stretched to 6000 x 4000 with a little
// sensor-like noise, so that the encoder and the decoder do a photograph's work.

#include "lv/image/image_simple.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <random>

namespace bench {

inline const QString photograph_source =
    "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/branches.jpg";

// The photograph's pixels (32 bits); an empty image when the package's file is missing.
inline lv::image_unified<lv::image_freeimage> test_photograph_24mp()
{
    lv::image_unified<lv::image_freeimage> small;
    if (!small.load(photograph_source, true, false, false)) {
        std::fprintf(stderr, "missing %s: install golang-github-disintegration-imaging-dev\n",
                     photograph_source.toUtf8().constData());
        return {};
    }
    small.image.convert_to_32_bits();
    lv::image_unified<lv::image_freeimage> photo = small.scaled_bilinear(6000, 4000);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int y = 0; y < photo.height(); ++y) {
        unsigned char* row = photo.image.data_row(y);
        for (int x = 0; x < photo.width() * 4; ++x)
            if (x % 4 != 3)
                row[x] = static_cast<unsigned char>(std::clamp(row[x] + noise(random), 0, 255));
    }
    return photo;
}

// The photograph saved as the benchmarks' JPEG file, quality 95 without metadata.
inline bool save_test_photograph_24mp(const lv::image_unified<lv::image_freeimage>& photo, const QString& path)
{
    return photo.save(path, "", 95, lv::save_libraries::freeimage, false, false, true);
}

} // namespace bench

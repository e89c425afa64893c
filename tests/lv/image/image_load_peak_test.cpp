#include "lv/image/image_simple.h"

#include <FreeImage.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <memory>

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer's allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
extern "C" int __sanitizer_get_ownership(const volatile void*);
#endif

namespace {

// Live heap bytes of the whole process (FreeImage's and libjpeg's blocks included) and their high-water mark, kept
// by the sanitizer's allocation hooks.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

#ifdef __SANITIZE_ADDRESS__
void on_malloc(const volatile void*, std::size_t size)
{
    const std::int64_t now = live_bytes += std::int64_t(size);
    std::int64_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

void on_free(const volatile void* block)
{
    if (block && __sanitizer_get_ownership(block))
        live_bytes -= std::int64_t(__sanitizer_get_allocated_size(block));
}
#endif

struct unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

} // namespace

TEST(image_load_peak, a_50_megapixel_jpeg_loads_in_little_more_than_its_32_bit_image)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the heap is measured through AddressSanitizer's allocation hooks";
#else
    // 8192 x 6144 pixels: 151 MB at 24 bits, 201 MB at 32. Decoding at 24 bits and widening into a second bitmap
    // (the old road) peaks at their sum; decoding straight into 32 bits needs the 32-bit image alone.
    const int w = 8192, h = 6144;
    QTemporaryDir dir;
    const QString path = dir.filePath("fifty.jpg");
    {
        lv::image_freeimage::init();
        std::unique_ptr<FIBITMAP, unload> rgb(FreeImage_Allocate(w, h, 24));
        ASSERT_TRUE(rgb);
        for (int y = 0; y < h; ++y) {
            BYTE* row = FreeImage_GetScanLine(rgb.get(), y);
            for (int x = 0; x < w; ++x, row += 3) {
                row[0] = BYTE(x >> 5);
                row[1] = BYTE(y >> 5);
                row[2] = BYTE((x + y) >> 6);
            }
        }
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, rgb.get(), path.toUtf8().constData(), 90));
    }
    ASSERT_EQ(__sanitizer_install_malloc_and_free_hooks(on_malloc, on_free), 1);
    lv::image_unified<lv::image_freeimage> loaded;
    const std::int64_t before = live_bytes.load();
    peak_bytes = before;
    std::cout.setstate(std::ios::failbit);
    const bool ok = loaded.load(path, false, false, true);
    std::cout.clear();
    const std::int64_t peak = peak_bytes.load() - before;
    ASSERT_TRUE(ok);
    const std::int64_t image_bytes = std::int64_t(w) * h * 4;
    EXPECT_EQ(loaded.image.size(), image_bytes);
    EXPECT_LE(peak, image_bytes + image_bytes / 10) << "peak heap " << peak / (1024 * 1024) << " MiB";
    std::cout << "peak heap of the load: " << peak / (1024 * 1024) << " MiB for a " << image_bytes / (1024 * 1024)
              << " MiB image" << std::endl;
#endif
}

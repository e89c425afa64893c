#include "lv/image/image_freeimage.h"
#include "lv/image/image_simple.h"

#include <FreeImage.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

// Under AddressSanitizer this program has an allocation limit: a block of more than 40 MiB is refused (malloc returns
// null), as the system would refuse it on a machine short of memory.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=40";
}

namespace {

struct unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};

} // namespace

TEST(image_load_memory, a_bitmap_that_cannot_be_widened_fails_the_load_with_its_reason)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the allocation limit needs AddressSanitizer";
#endif
    // 4000 x 3000 at 8 bits (12 MB) decodes; at 32 bits (48 MB) it no longer fits. The widening happens in the
    // decoder process, which gets the same allocation limit through its environment.
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.bmp");
    {
        lv::image_freeimage::init();
        std::unique_ptr<FIBITMAP, unload> grey(FreeImage_Allocate(4000, 3000, 8));
        ASSERT_TRUE(grey);
        ASSERT_TRUE(FreeImage_Save(FIF_BMP, grey.get(), path.toUtf8().constData(), 0));
    }
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", options + ":max_allocation_size_mb=40");
    lv::image_unified<lv::image_freeimage> loaded;
    testing::internal::CaptureStderr();
    const bool ok = loaded.load(path, false, false, true);
    const std::string err = testing::internal::GetCapturedStderr();
    qputenv("ASAN_OPTIONS", options);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(bool(loaded.image));
    EXPECT_EQ(loaded.image.load_error(), "The BMP image needs more memory than this machine can give.");
    EXPECT_NE(err.find("Can't load " + path.toStdString() + ". The BMP image needs more memory"), std::string::npos)
        << err;
}

namespace {

std::uint32_t first_pixel(const lv::image_freeimage& image)
{
    std::uint32_t value = 0;
    std::memcpy(&value, image.data_row(0), sizeof value);
    return value;
}

// Caps the address space at what the process maps now plus some headroom, so that a block larger
// than the headroom is refused; the old limit returns with the scope.
class address_space_cap
{
public:
    explicit address_space_cap(std::size_t headroom)
    {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        getrlimit(RLIMIT_AS, &old_limit);
        rlimit capped = old_limit;
        capped.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + headroom;
        active = pages > 0 && setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~address_space_cap() { setrlimit(RLIMIT_AS, &old_limit); }
    address_space_cap(const address_space_cap&) = delete;
    address_space_cap& operator=(const address_space_cap&) = delete;

    bool active = false;

private:
    rlimit old_limit{};
};

} // namespace

TEST(image_copy_memory, a_clone_that_fails_throws_and_leaves_both_images_as_they_were)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a refused allocation returns null only under AddressSanitizer";
#endif
    lv::image_freeimage::init();
    const lv::image_freeimage source(3000, 2000, lv::pixel_argb(0xFF102030)); // 24 MB
    lv::image_freeimage target(4, 4, lv::pixel_argb(0xFF405060));
    {
        const address_space_cap cap(8u << 20);
        ASSERT_TRUE(cap.active);
        EXPECT_THROW(lv::image_freeimage copy(source), std::bad_alloc);
        EXPECT_THROW(target = source, std::bad_alloc);
    }
    EXPECT_EQ(target.width(), 4);
    EXPECT_EQ(first_pixel(target), 0xFF405060u);
    EXPECT_EQ(source.width(), 3000);
    EXPECT_EQ(source.height(), 2000);
    EXPECT_EQ(first_pixel(source), 0xFF102030u);

    // Memory back, both copies work.
    const lv::image_freeimage copy(source);
    EXPECT_EQ(copy.width(), 3000);
    EXPECT_EQ(first_pixel(copy), 0xFF102030u);
    target = source;
    EXPECT_EQ(target.height(), 2000);
    EXPECT_EQ(first_pixel(target), 0xFF102030u);
}

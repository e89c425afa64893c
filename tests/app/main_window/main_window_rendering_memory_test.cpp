#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "main_window_test_support.h"
#include "modal_answer.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <sys/resource.h>

// Under AddressSanitizer an allocation beyond the address-space cap returns null (as the C library's does) instead
// of ending the program, so that the road a real shortage takes is the one tested.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// The address space in use now, in bytes (VmSize, what RLIMIT_AS counts).
rlim_t address_space_in_use()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').first().toULongLong()) * 1024;
    return 0;
}

// Caps the address space a little above its use for the life of the object.
class address_space_cap
{
public:
    explicit address_space_cap(rlim_t headroom)
    {
        getrlimit(RLIMIT_AS, &old_);
        const rlimit capped{address_space_in_use() + headroom, old_.rlim_max};
        set_ = capped.rlim_cur > headroom && setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~address_space_cap() { setrlimit(RLIMIT_AS, &old_); }
    bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

} // namespace

TEST(main_window_rendering_memory, a_copy_that_does_not_fit_shows_black_and_the_memory_message)
{
    register_color_point_meta_types();
    QSettings().clear();
    QSettings().setValue("settings_reopen", false);
    QTemporaryDir folder;
    const QString path = folder.path() + "/large.png";
    {
        lv::image_unified<lv::image_freeimage> image(4000, 3000, false);
        image.fill(lv::pixel_argb(0xFF336699));
        ASSERT_TRUE(image.save(path, "", -1, lv::save_libraries::freeimage, false, true, true));
    }
    std::unique_ptr<MainWindow> window = shown_main_window();
    ASSERT_TRUE(window);
    window->bt_image_before->click();
    QTest::qWait(50);
    // Loaded with the memory there; the view's copy comes with the next paint.
    window->do_load_before_image(path, false);
    ASSERT_EQ(window->image_before.width(), 4000);

    auto title = std::make_shared<QString>();
    {
        // 16 MB above use: the view's 48 MB copy of the image cannot be had.
        const address_space_cap cap(16u << 20);
        ASSERT_TRUE(cap.set());
        modal_answer answer([title](QMessageBox* box) {
            *title = box->windowTitle();
            box->close();
        });
        ASSERT_TRUE(QTest::qWaitFor([&answer] { return *answer.seen; }, 5000));
    }
    EXPECT_EQ(*title, "Not enough memory");
    EXPECT_FALSE(window->preview_area->loaded_image.image) << "no half copy left to save or copy";
    const QImage& shown = window->preview_area->render_view.image;
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), 0xFF000000u) << "black";
    EXPECT_EQ(window->image_before.width(), 4000) << "the image itself stays";

    // With the memory back the same view renders the image.
    window->view_dirty = true;
    window->update_image();
    EXPECT_EQ(window->preview_area->loaded_image.width(), 4000);
}

#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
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

TEST(main_window_rendering_memory, a_large_image_is_shown_without_a_full_size_copy)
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

    // 16 MB above use: a full-size copy of the image (48 MB) cannot be had, and none is needed: the paint renders the
    // image itself and no box comes.
    bool boxed = false;
    {
        const address_space_cap cap(16u << 20);
        ASSERT_TRUE(cap.set());
        modal_answer answer([&boxed](QMessageBox* box) {
            boxed = true;
            box->close();
        });
        window->view_dirty = true;
        window->preview_area->view_widget->view->viewport()->repaint();
        QTest::qWait(100);
    }
    EXPECT_FALSE(boxed);
    ASSERT_EQ(window->rendered_image(), &window->image_before);
    const QImage& shown = window->preview_area->render_view.image;
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFF000000u, 0xFF000000u);
    EXPECT_NE(shown.pixel(shown.width() / 2, shown.height() / 2), 0xFF000000u) << "the image, not black";
}

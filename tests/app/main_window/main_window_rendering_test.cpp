#include "main_window/main_window.h"

#include "app/main_window/main_window_test_support.h"

#include "lv/image/image_simple.h"
#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>
#include <iostream>
#include <sstream>

namespace {

// An image of one colour, or of a left and a right half in two colours; sRGB when asked.
lv::image_unified<lv::image_freeimage> image_of(int w, int h, std::uint32_t left, std::uint32_t right, bool srgb)
{
    lv::image_unified<lv::image_freeimage> image(w, h, false);
    const lv::image_access_argb32 view = image.image.to_image_access_argb32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            view.at(x, y) = lv::pixel_argb(x < w / 2 ? left : right);
    if (srgb) {
        const lv::image_freeimage::profile_ptr profile = lv::create_srgb_profile();
        image.image.set_icc_profile(static_cast<void*>(profile.get()));
    }
    return image;
}

bool all_pixels(const QImage& image, QRgb value)
{
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != value)
                return false;
    return true;
}

// The display colour of a colour; a window without a table shows every colour as it is.
std::uint32_t table_entry(const MainWindow& window, std::uint32_t colour)
{
    return window.all_colors.at(colour).value();
}

// Runs f and returns what it wrote on standard output.
template <typename F> std::string standard_output_of(F f)
{
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    f();
    std::cout.rdbuf(old);
    return out.str();
}

class main_window_rendering : public testing::Test
{
protected:
    void SetUp() override
    {
        window = shown_main_window();
        ASSERT_TRUE(window);
    }
    void TearDown() override { window.reset(); }

    QImage& render_view() { return window->preview_area->render_view.image; }
    // The centre of the graphics view, where render_view is drawn from its top-left corner.
    QPoint view_centre() const
    {
        const QWidget* viewport = window->preview_area->view_widget->view->viewport();
        return QPoint(viewport->width() / 2, viewport->height() / 2);
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(main_window_rendering, nothing_to_show_is_black_and_leaves_nothing_stale)
{
    // The first render, without any image, is black at the view's size.
    window->update_image();
    const QSize view_size = window->preview_area->view_widget->size();
    EXPECT_EQ(render_view().size(), view_size);
    EXPECT_TRUE(all_pixels(render_view(), 0xFF000000u));
    EXPECT_TRUE(all_pixels(window->preview_area->render_navigator.image, 0xFF000000u));

    window->preview_area->load_image(image_of(60, 40, 0xFF204080u, 0xFF204080u, false));
    QApplication::processEvents();
    ASSERT_EQ(window->rendered_image(), &window->image_preview);
    ASSERT_EQ(window->image_preview.width(), 60);
    EXPECT_EQ(render_view().pixel(view_centre()), 0xFF204080u);
    EXPECT_GT(window->result_histogram[256 + 0x40], 0.0f);

    // The Preview image gone (another tab's empty image): black again, and no copy or histogram of the old one.
    window->image_preview = lv::image_unified<lv::image_freeimage>();
    window->update_image();
    EXPECT_TRUE(all_pixels(render_view(), 0xFF000000u));
    EXPECT_TRUE(all_pixels(window->preview_area->render_navigator.image, 0xFF000000u));
    EXPECT_EQ(window->rendered_image(), nullptr);
    for (float v : window->result_histogram)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(main_window_rendering, the_view_reads_the_shown_image_itself)
{
    window->bt_eye_log_conversion->setChecked(false);
    window->bt_eye_target_matching->setChecked(false);
    window->bt_icc->setChecked(false);
    window->image_before = image_of(60, 40, 0xFF802010u, 0xFF802010u, false);
    window->image_preview = image_of(60, 40, 0xFF1020C0u, 0xFF1020C0u, false);
    window->select_view_tab(window->bt_image_before);
    window->update_image();
    ASSERT_EQ(window->rendered_image(), &window->image_before);
    EXPECT_EQ(render_view().pixel(view_centre()), 0xFF802010u);

    // A new image of the same size in another slot changes nothing on screen.
    window->image_preview = image_of(60, 40, 0xFF00FF00u, 0xFF00FF00u, false);
    window->view_dirty = true;
    window->update_image();
    EXPECT_EQ(window->rendered_image(), &window->image_before);
    EXPECT_EQ(render_view().pixel(view_centre()), 0xFF802010u);

    // A new image in the shown slot is what the next render shows, also one of the same size; the tab chooses.
    window->image_before = image_of(60, 40, 0xFF1020C0u, 0xFF1020C0u, false);
    window->update_image();
    EXPECT_EQ(render_view().pixel(view_centre()), 0xFF1020C0u);
    window->select_view_tab(window->bt_image_preview);
    window->update_image();
    EXPECT_EQ(window->rendered_image(), &window->image_preview);
    EXPECT_EQ(render_view().pixel(view_centre()), 0xFF00FF00u);
}

TEST_F(main_window_rendering, snapshot_follows_tabs_eyes_and_toggles)
{
    struct snapshot_case
    {
        lv::button_custom* MainWindow::*tab;
        bool eyes;
        float strength;
        bool hatching;
        bool icc;
        bool log_on;
        bool match_on;
        int d;
    };
    const std::vector<snapshot_case> cases = {
        {&MainWindow::bt_image_preview, true, 100, false, true, true, true, 0},
        {&MainWindow::bt_image_before, true, 50, true, false, true, true, 512},
        // The Reference tab shows the Reference without either LUT, whatever the eyes say.
        {&MainWindow::bt_image_after, true, 100, true, true, false, false, 0},
        {&MainWindow::bt_image_preview, false, 0, false, true, false, false, 1024},
    };
    for (const snapshot_case& c : cases) {
        window->select_view_tab(window.get()->*c.tab);
        window->bt_eye_log_conversion->setChecked(c.eyes);
        window->bt_eye_target_matching->setChecked(c.eyes);
        window->slider_lut_before_after_strength->set_value(c.strength);
        window->bt_hatching->setChecked(c.hatching);
        window->bt_icc->setChecked(c.icc);
        const preview_render_switches s = window->take_render_snapshot();
        EXPECT_EQ(s.log_conversion, c.log_on);
        EXPECT_EQ(s.match, c.match_on);
        EXPECT_EQ(s.strength_d, c.d);
        EXPECT_EQ(s.hatching, c.hatching);
        EXPECT_EQ(s.display_correction, c.icc);
    }
}

TEST_F(main_window_rendering, copy_and_infinite_scale_forms_of_calc_image)
{
    lv::image_unified<lv::image_freeimage> source = image_of(7, 5, 0x80112233u, 0xFF445566u, false);
    lv::image_unified<lv::image_crossbreed> target;
    window->calc_image(source.image.to_image_access_argb32(), target, QRect(0, 0, 1, 1), preview_render_mapping(),
                       window->take_render_snapshot(), true, true, true);
    ASSERT_EQ(target.image.size(), QSize(7, 5));
    EXPECT_EQ(target.image.pixel(0, 0), 0x80112233u);
    EXPECT_EQ(target.image.pixel(6, 4), 0xFF445566u);

    lv::image_unified<lv::image_crossbreed> untouched(4, 4, true);
    preview_render_mapping infinite;
    infinite.scale = std::numeric_limits<float>::infinity();
    infinite.source_rect = QRect(0, 0, 7, 5);
    window->calc_image(source.image.to_image_access_argb32(), untouched, QRect(0, 0, 4, 4), infinite,
                       window->take_render_snapshot(), false, false, true);
    EXPECT_TRUE(all_pixels(untouched.image, 0xFF000000u));
}

TEST_F(main_window_rendering, zoom_re_renders_and_an_unchanged_repaint_does_not)
{
    window->preview_area->load_image(image_of(400, 300, 0xFFFF0000u, 0xFF0000FFu, false));
    QApplication::processEvents();
    lv::graphics_view* view = window->preview_area->view_widget->view;
    auto repaint_view = [&] {
        view->viewport()->repaint();
        QApplication::processEvents();
    };
    repaint_view();
    EXPECT_EQ(count_of(standard_output_of(repaint_view), "<- update_image"), 0u);

    // Zoomed in 8 times about the scene's centre: the view shows only the border of the two halves.
    const std::string zoomed = standard_output_of([&] {
        view->setTransform(QTransform::fromScale(8, 8));
        view->centerOn(200, 150);
        repaint_view();
    });
    EXPECT_GE(count_of(zoomed, "<- update_image"), 1u);
    const QImage& shown = render_view();
    EXPECT_EQ(shown.pixel(view_centre() - QPoint(20, 0)), 0xFFFF0000u);
    EXPECT_EQ(shown.pixel(view_centre() + QPoint(20, 0)), 0xFF0000FFu);
    // A dirty flag re-renders without a change of the transform.
    window->view_dirty = true;
    EXPECT_EQ(count_of(standard_output_of(repaint_view), "<- update_image"), 1u);
    EXPECT_FALSE(window->view_dirty);
}

TEST_F(main_window_rendering, display_table_follows_the_shown_image)
{
    auto expect_identity = [&](const char* when) {
        for (std::uint32_t colour : {0u, 0x123456u, 0xFF0000u, 0xFFFFFFu})
            EXPECT_EQ(table_entry(*window, colour), 0xFF000000u + colour) << when;
    };
    expect_identity("at construction");
    for (lv::button_custom* tab :
         {window->bt_image_after, window->bt_image_before, window->bt_image_preview, window->bt_image_lut})
        tab->setChecked(false);
    window->update_icc_lut();
    expect_identity("without a checked tab");

    // A Preview image in sRGB on a display that is Adobe RGB: each entry is the transform of its colour.
    cmsCloseProfile(window->display_profile_preview);
    window->display_profile_preview = lv::load_adobe_rgb_profile();
    ASSERT_NE(window->display_profile_preview, nullptr);
    window->bt_image_preview->setChecked(true);
    window->preview_area->load_image(image_of(8, 8, 0xFF808080u, 0xFF808080u, true));
    auto* transform = static_cast<cmsHTRANSFORM>(window->image_preview.image.get_icc_profile_transform());
    ASSERT_NE(transform, nullptr);
    for (std::uint32_t colour : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x7F3F1Fu, 0xFFFFFFu}) {
        const std::uint32_t in = 0xFF000000u | colour;
        std::uint32_t out = 0;
        cmsDoTransform(transform, &in, &out, 1);
        EXPECT_EQ(table_entry(*window, colour), out) << std::hex << colour;
    }
    EXPECT_NE(table_entry(*window, 0x00FF00u), 0xFF00FF00u);
    // The first image with a profile made the table.
    ASSERT_FALSE(window->all_colors.empty());

    // The same profile pair again: the table is kept (its filled rows stay).
    const std::uint32_t rows_ready = window->all_colors.rows_ready();
    EXPECT_GT(rows_ready, 0u);
    window->update_icc_lut();
    EXPECT_EQ(window->all_colors.rows_ready(), rows_ready);

    // A tab whose image has no transform (the empty To Match image): the identity.
    window->select_view_tab(window->bt_image_before);
    expect_identity("for an image without a transform");

    // The view shows the table's colours while the ICC toggle is on, and the plain ones once it is off.
    window->select_view_tab(window->bt_image_preview);
    window->view_dirty = true;
    window->update_image();
    const QPoint middle = view_centre();
    EXPECT_EQ(render_view().pixel(middle), table_entry(*window, 0x808080u));
    window->bt_icc->click();
    QApplication::processEvents();
    window->update_image();
    EXPECT_EQ(render_view().pixel(middle), 0xFF808080u);
}

TEST_F(main_window_rendering, the_display_table_outlives_the_image_it_was_made_for)
{
    // Two Previews of one profile pair (sRGB on an Adobe RGB display): the second keeps the table the first made,
    // and the rows only the second shows are filled once the first image and its transform are gone.
    cmsCloseProfile(window->display_profile_preview);
    window->display_profile_preview = lv::load_adobe_rgb_profile();
    ASSERT_NE(window->display_profile_preview, nullptr);
    window->bt_eye_log_conversion->setChecked(false);
    window->bt_eye_target_matching->setChecked(false);
    window->select_view_tab(window->bt_image_preview);
    window->preview_area->load_image(image_of(8, 8, 0xFF808080u, 0xFF808080u, true));
    window->view_dirty = true;
    window->update_image();
    ASSERT_FALSE(window->all_colors.empty());

    window->preview_area->load_image(image_of(8, 8, 0xFF20A040u, 0xFF20A040u, true));
    window->view_dirty = true;
    window->update_image();
    auto* transform = static_cast<cmsHTRANSFORM>(window->image_preview.image.get_icc_profile_transform());
    ASSERT_NE(transform, nullptr);
    const std::uint32_t in = 0xFF20A040u;
    std::uint32_t out = 0;
    cmsDoTransform(transform, &in, &out, 1);
    EXPECT_NE(out, in);
    EXPECT_EQ(render_view().pixel(view_centre()), out);
}

TEST_F(main_window_rendering, a_view_of_many_colours_keeps_the_display_table_small)
{
    // Every red and green pair, sRGB on an Adobe RGB display: the view reads far more rows than the table may fill,
    // and each pixel still shows the transform of its colour.
    cmsCloseProfile(window->display_profile_preview);
    window->display_profile_preview = lv::load_adobe_rgb_profile();
    ASSERT_NE(window->display_profile_preview, nullptr);
    window->bt_eye_log_conversion->setChecked(false);
    window->bt_eye_target_matching->setChecked(false);
    window->select_view_tab(window->bt_image_preview);
    lv::image_unified<lv::image_freeimage> image = image_of(256, 256, 0, 0, true);
    const lv::image_access_argb32 pixels = image.image.to_image_access_argb32();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            pixels.at(x, y) = lv::pixel_argb(0xFF000040u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8);
    window->preview_area->load_image(std::move(image));
    window->bt_icc->setChecked(false);
    window->view_dirty = true;
    window->update_image();
    const QImage plain = render_view().copy();
    window->bt_icc->setChecked(true);
    window->view_dirty = true;
    window->update_image();
    const QImage shown = render_view();

    auto* transform = static_cast<cmsHTRANSFORM>(window->image_preview.image.get_icc_profile_transform());
    ASSERT_NE(transform, nullptr);
    ASSERT_EQ(plain.size(), shown.size());
    std::size_t compared = 0;
    std::size_t wrong = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const std::uint32_t in = plain.pixel(x, y);
            if (in == 0xFF0A0A0Au)
                continue;
            std::uint32_t out = 0;
            cmsDoTransform(transform, &in, &out, 1);
            wrong += shown.pixel(x, y) != out;
            ++compared;
        }
    EXPECT_GT(compared, 60000u);
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(window->all_colors.rows_ready(), 0u);
    EXPECT_LE(window->all_colors.rows_ready(), 4u << 10);
}

TEST_F(main_window_rendering, display_table_follows_a_change_of_the_display_profile_alone)
{
    // To Match and Preview hold sRGB images; the To Match tab shows on an sRGB display, the Preview on an Adobe RGB
    // one. Same image profile, other target: the tab switch must rebuild the table.
    if (window->display_profile)
        cmsCloseProfile(window->display_profile);
    window->display_profile = cmsCreate_sRGBProfile();
    cmsCloseProfile(window->display_profile_preview);
    window->display_profile_preview = lv::load_adobe_rgb_profile();
    ASSERT_NE(window->display_profile_preview, nullptr);
    window->image_before = image_of(8, 8, 0xFF808080u, 0xFF808080u, true);
    window->image_before.image.create_transform(window->display_profile);
    window->select_view_tab(window->bt_image_preview);
    window->preview_area->load_image(image_of(8, 8, 0xFF808080u, 0xFF808080u, true));
    auto expect_table_of = [&](const lv::image_unified<lv::image_freeimage>& image, const char* when) {
        auto* transform = static_cast<cmsHTRANSFORM>(image.image.get_icc_profile_transform());
        ASSERT_NE(transform, nullptr) << when;
        for (std::uint32_t colour : {0x00FF00u, 0x7F3F1Fu}) {
            const std::uint32_t in = 0xFF000000u | colour;
            std::uint32_t out = 0;
            cmsDoTransform(transform, &in, &out, 1);
            EXPECT_EQ(table_entry(*window, colour), out) << when << " " << std::hex << colour;
        }
    };
    expect_table_of(window->image_preview, "Preview on Adobe RGB");
    const std::uint32_t adobe_green = table_entry(*window, 0x00FF00u);
    window->select_view_tab(window->bt_image_before);
    expect_table_of(window->image_before, "To Match on sRGB");
    EXPECT_NE(table_entry(*window, 0x00FF00u), adobe_green);
    window->select_view_tab(window->bt_image_preview);
    expect_table_of(window->image_preview, "Preview again");
}

TEST_F(main_window_rendering, a_display_table_is_kept_only_while_it_changes_colours)
{
    // The table as it was always made: the identity over the whole block, then the transform in place.
    auto full_table = [](cmsHTRANSFORM transform) {
        lv::image_unified<lv::image_simple<4, unsigned char>> table(4096, 4097, false);
        auto* cells = reinterpret_cast<std::uint32_t*>(table.image.data);
        for (std::uint32_t i = 0; i < 4096u * 4097u; ++i)
            cells[i] = 0xFF000000u + i;
        table.apply_icc_profile(transform);
        return table;
    };
    struct profile_case
    {
        const char* name;
        bool adobe_image;
        bool adobe_display;
        bool table;
    };
    window->bt_eye_log_conversion->setChecked(false);
    window->bt_eye_target_matching->setChecked(false);
    // Each load makes the image's transform towards the display profile of its case (the window's own never change).
    window->select_view_tab(window->bt_image_preview);
    for (const profile_case& c :
         {profile_case{"sRGB on sRGB", false, false, false}, profile_case{"sRGB on Adobe RGB", false, true, true},
          profile_case{"Adobe RGB on sRGB", true, false, true},
          profile_case{"Adobe RGB on Adobe RGB", true, true, false}}) {
        cmsCloseProfile(window->display_profile_preview);
        window->display_profile_preview = c.adobe_display ? lv::load_adobe_rgb_profile() : cmsCreate_sRGBProfile();
        ASSERT_NE(window->display_profile_preview, nullptr);
        lv::image_unified<lv::image_freeimage> image = image_of(8, 8, 0xFF00FF00u, 0xFF7F3F1Fu, !c.adobe_image);
        if (c.adobe_image) {
            void* adobe = lv::load_adobe_rgb_profile();
            image.image.set_icc_profile(adobe);
            cmsCloseProfile(adobe);
        }
        window->preview_area->load_image(std::move(image));
        auto* transform = static_cast<cmsHTRANSFORM>(window->image_preview.image.get_icc_profile_transform());
        ASSERT_NE(transform, nullptr) << c.name;
        ASSERT_EQ(!window->all_colors.empty(), c.table) << c.name;
        const lv::image_unified<lv::image_simple<4, unsigned char>> expected = full_table(transform);
        if (c.table) {
            // Every entry as before, the unused last row aside.
            const auto* cells = reinterpret_cast<const std::uint32_t*>(expected.image.data);
            std::uint32_t differing = 0;
            for (std::uint32_t i = 0; i < (1u << 24); ++i)
                differing += window->all_colors.at(i).value() != cells[i];
            EXPECT_EQ(differing, 0u) << c.name;
        } else {
            // No table: the transform really changes no colour, and the view shows the colours as they are.
            const auto* cells = reinterpret_cast<const std::uint32_t*>(expected.image.data);
            std::uint32_t changed = 0;
            for (std::uint32_t i = 0; i < (1u << 24); ++i)
                changed += cells[i] != 0xFF000000u + i;
            EXPECT_EQ(changed, 0u) << c.name;
            window->view_dirty = true;
            window->update_image();
            EXPECT_EQ(render_view().pixel(view_centre() + QPoint(2, 0)), 0xFF7F3F1Fu) << c.name;
        }
    }
}

TEST_F(main_window_rendering, histogram_counts_a_reduced_rendering)
{
    struct size_case
    {
        QSize image;
        QSize rendered;
    };
    for (const size_case& c :
         {size_case{{400, 300}, {400, 300}}, size_case{{1200, 800}, {500, 333}}, size_case{{600, 600}, {500, 500}},
          size_case{{300, 1000}, {150, 500}}, size_case{{1, 1000}, {1, 500}}, size_case{{0, 0}, {0, 0}}})
        EXPECT_EQ(MainWindow::histogram_render_size(c.image.width(), c.image.height()), c.rendered) << c.image.width();

    window->bt_icc->setChecked(false);
    window->preview_area->load_image(image_of(1200, 800, 0xFF20C040u, 0xFF20C040u, false));
    window->refresh_resulting_histogram(window->take_render_snapshot());
    EXPECT_FLOAT_EQ(MainWindow::histogram_render_mapping(1200, 800).scale, 2.4f);
    // One colour: one full bin per block, every other bin empty.
    const std::array<int, 4> bins = {0x20, 0xC0, 0x40, (0x20 + 0xC0 + 0x40) / 3};
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(window->result_histogram[std::size_t(block * 256 + i)],
                      i == bins[std::size_t(block)] ? 1.0f : 0.0f)
                << block << " " << i;

    // The grey bin is the mean of the three channels, truncated: (10 + 11 + 11) / 3 = 10.67 counts as 10. The
    // colours are rendered unchanged (both eyes closed).
    window->bt_eye_log_conversion->setChecked(false);
    window->bt_eye_target_matching->setChecked(false);
    window->preview_area->load_image(image_of(40, 30, 0xFF0A0B0Bu, 0xFF0A0B0Bu, false));
    window->refresh_resulting_histogram(window->take_render_snapshot());
    EXPECT_EQ(window->result_histogram[768 + 10], 1.0f);
    EXPECT_EQ(window->result_histogram[768 + 11], 0.0f);
}

} // namespace

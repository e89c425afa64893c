/*
 * Drives a real MainWindow through its faders, toggles and mouse clicks, then checks fader values,
 * labels, the colour tables and the rendered preview. The fixture gives each test a new window
 * built on cleared settings, so no test depends on another. A redraw is observed in two ways: the
 * view_dirty flag, cleared just before the action, or rerenders(), which looks for new pixels in
 * the preview. Tests of the colour match call show_grey_pair() first, because it loads the images
 * and fills lut_before_after, whose values they then compare.
 */
#include "main_window/main_window.h"

#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/panel.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The colour is packed as ARGB with alpha in the top byte: 0xFF646464u is opaque grey 100, since
// 0x64 is 100.
lv::image_unified<lv::image_freeimage> image_of(int w, int h, std::uint32_t colour)
{
    lv::image_unified<lv::image_freeimage> image(w, h, false);
    image.fill(lv::pixel_argb(colour));
    return image;
}

// Sends a press and a release as a user would, so a checkable button toggles and also emits
// clicked. setChecked() emits no clicked, and the x8 tests rely on that difference.
void click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

class main_window_panels : public testing::Test
{
protected:
    // The settings are cleared before the window is built, so values stored earlier cannot become
    // its start values. A failed ASSERT here makes the test body be skipped.
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<MainWindow>(nullptr);
        window->resize(1300, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    // Whether the view is rendered anew after an action: a marker colour no render produces is painted over the
    // view's image first.
    template <typename F> bool rerenders(F action)
    {
        // A reference, so the last line reads whatever image the view holds after the action. The
        // centre is computed before it, so the action must not shrink the view below that point.
        QImage& view = window->preview_area->render_view.image;
        const QPoint centre(view.width() / 2, view.height() / 2);
        view.fill(marker);
        action();
        // Runs the event loop so that a render queued by the action can happen. One that comes
        // later than these 20 ms counts as no render.
        QTest::qWait(20);
        return view.pixel(centre) != marker;
    }
    // Only reads the last rendered image and starts no render. Call it after a rerenders() that
    // returned true, otherwise the pixel may be the marker or belong to an older state.
    QRgb centre_pixel() const
    {
        const QImage& view = window->preview_area->render_view.image;
        return view.pixel(view.width() / 2, view.height() / 2);
    }

    // Pixel Difference: To Match grey 100 becomes the Reference's grey 150; To Match shown, the match computed.
    void show_grey_pair()
    {
        MainWindow& w = *window;
        w.mode = 0;
        w.image_before = image_of(64, 48, 0xFF646464u);
        w.image_after = image_of(64, 48, 0xFF969696u);
        // Points into the window itself, so it stays valid as long as the window does.
        w.image_after_in_use = &w.image_after;
        w.bt_image_before->click();
        QApplication::processEvents();
        // Comes last because the match is computed from the two images set above; callers read
        // lut_before_after straight after this returns.
        w.recompute_colour_match();
    }

    // Opaque on purpose: QImage::pixel() reports alpha 0xFF for formats without alpha, so a marker
    // with another alpha would never compare equal there and rerenders() would report a render
    // every time.
    static constexpr QRgb marker = 0xFF0000FEu;

    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(main_window_panels, log_conversion_start_values_and_default_marks)
{
    MainWindow& w = *window;
    EXPECT_TRUE(w.bt_eye_log_conversion->isChecked());
    EXPECT_EQ(w.slider_black_point->get_value(), 0.0f);
    EXPECT_EQ(w.slider_white_point->get_value(), 255.0f);
    EXPECT_EQ(w.slider_black_point->caption_text(), QStringLiteral("Black Point: 0"));
    EXPECT_TRUE(w.panel_log_conversion->isVisible());
    EXPECT_TRUE(w.panel_target_matching->isVisible());
    // A right click restores each fader's default mark and re-renders.
    struct mark_case
    {
        lv::fader_long_round* fader;
        float before;
        float mark;
    };
    // The mark is not always the start value: black starts at 0 but returns to 16, white starts at
    // 255 but returns to 235. Each value before the click differs from its mark, so a click that
    // does nothing fails.
    const mark_case cases[] = {{w.slider_black_point, 100, 16},
                               {w.slider_white_point, 100, 235},
                               {w.slider_constrast, 300, 0},
                               {w.slider_chroma, -300, 0},
                               {w.slider_luminance, 5000, 0},
                               {w.slider_gamma, 900, 500},
                               {w.slider_lut_before_after_strength, 20, 100}};
    for (const mark_case& c : cases) {
        c.fader->set_value(c.before, false);
        // Cleared after the value is placed, so only the right click can raise it.
        w.view_dirty = false;
        QTest::mouseClick(c.fader, Qt::RightButton);
        EXPECT_EQ(c.fader->get_value(), c.mark) << c.fader->caption.toStdString();
        EXPECT_TRUE(w.view_dirty) << c.fader->caption.toStdString();
    }
}

// The fader being moved gets its value and the other gives way, keeping black at least 1 below
// white.
TEST_F(main_window_panels, black_point_stays_below_white_point)
{
    MainWindow& w = *window;
    struct push_case
    {
        bool move_black;
        float black;
        float white;
        float value;
        float expect_black;
        float expect_white;
    };
    // With black 10 and white 100, moving black to 100 pushes white to 101, while 99 leaves white
    // alone. With black 50, moving white down to 50 pushes black to 49.
    const push_case cases[] = {
        {true, 0, 255, 254, 254, 255}, {false, 0, 255, 1, 0, 1},     {true, 10, 100, 100, 100, 101},
        {false, 50, 100, 50, 49, 50},  {true, 10, 100, 99, 99, 100}, {false, 10, 100, 11, 10, 11},
    };
    for (const push_case& c : cases) {
        // Black may briefly pass the white left by the previous case: the third case sets black to
        // 10 while white is still 1. Only the pair after both calls is the start position.
        w.slider_black_point->set_value(c.black, false);
        w.slider_white_point->set_value(c.white, false);
        (c.move_black ? w.slider_black_point : w.slider_white_point)->set_value(c.value, true);
        EXPECT_EQ(w.slider_black_point->get_value(), c.expect_black) << c.value;
        EXPECT_EQ(w.slider_white_point->get_value(), c.expect_white) << c.value;
    }
}

TEST_F(main_window_panels, x8_toggles_rescale_and_relabel)
{
    MainWindow& w = *window;
    struct x8_case
    {
        lv::fader_long_round* fader;
        lv::button_dark_flat* toggle;
        bool start_checked;
        float start;
        float after_click;
        QString label;
    };
    // Switching x8 on divides a positive value by 8 and switching it off multiplies by 8, so the
    // effect stays about the same. Fractions are dropped: 12500 / 8 = 1562.5 becomes 1562, which
    // returns as 12496. 5000 * 8 = 40000 stops at 12500. A negative chroma keeps its value.
    // Contrast 200 reads 1 + 200 / 1000 * 0.5 = 1.10 without x8; 25 with it reads 1 + 25 / 1000 *
    // 11 = 1.275, shown as 1.27.
    const x8_case cases[] = {
        {w.slider_constrast, w.cb_multiply_contrast, false, 200, 25, QStringLiteral("Contrast: 1.27")},
        {w.slider_constrast, w.cb_multiply_contrast, true, 25, 200, QStringLiteral("Contrast: 1.10")},
        {w.slider_luminance, w.cb_multiply_luminance, false, 12500, 1562, QStringLiteral("Luminance: 1.00")},
        {w.slider_luminance, w.cb_multiply_luminance, true, 1562, 12496, QStringLiteral("Luminance: 1.00")},
        {w.slider_luminance, w.cb_multiply_luminance, true, 5000, 12500, QStringLiteral("Luminance: 1.00")},
        {w.slider_chroma, w.cb_multiply_chroma, false, -300, -300, QStringLiteral("Chroma: 0.70")},
        {w.slider_chroma, w.cb_multiply_chroma, false, 800, 100, QStringLiteral("Chroma: 2.50")},
        {w.slider_constrast, w.cb_multiply_contrast, false, 0, 0, QStringLiteral("Contrast: 1.00")},
    };
    for (const x8_case& c : cases) {
        // setChecked() sets the starting state without a rescale, which only a click performs.
        c.toggle->setChecked(c.start_checked);
        c.fader->set_value(c.start, false);
        w.view_dirty = false;
        click(c.toggle);
        EXPECT_EQ(c.toggle->isChecked(), !c.start_checked);
        EXPECT_EQ(c.fader->get_value(), c.after_click) << c.label.toStdString();
        EXPECT_EQ(c.fader->caption_text(), c.label);
        // Only a changed value re-renders.
        EXPECT_EQ(w.view_dirty, c.after_click != c.start) << c.label.toStdString();
    }

    // The gamma label reads its toggle; a click leaves the value.
    struct gamma_case
    {
        float value;
        bool x8;
        QString label;
    };
    // 500 reads 1.00 in both states; x8 widens the range on either side of it, from 0.50 to 1.50
    // out to 0.06 to 4.00.
    const gamma_case gammas[] = {{500, false, "Gamma: 1.00"}, {500, true, "Gamma: 1.00"}, {1000, false, "Gamma: 1.50"},
                                 {1000, true, "Gamma: 4.00"}, {0, false, "Gamma: 0.50"},  {0, true, "Gamma: 0.06"}};
    for (const gamma_case& g : gammas) {
        w.slider_gamma->set_value(g.value, false);
        // The toggle keeps its state from the previous case, so an unconditional click could turn
        // it the wrong way.
        if (w.cb_multiply_gamma->isChecked() != g.x8)
            click(w.cb_multiply_gamma);
        EXPECT_EQ(w.slider_gamma->get_value(), g.value);
        EXPECT_EQ(w.slider_gamma->caption_text(), g.label);
    }

    // A restored toggle (no click) relabels without rescaling.
    w.slider_constrast->set_value(0, false);
    w.cb_multiply_contrast->setChecked(false);
    w.slider_constrast->set_value(1000, false);
    // A click at this point would have divided 1000 by 8 and left 125.
    w.cb_multiply_contrast->setChecked(true);
    EXPECT_EQ(w.slider_constrast->get_value(), 1000.0f);
    EXPECT_EQ(w.slider_constrast->caption_text(), QStringLiteral("Contrast: 12.00"));
}

TEST_F(main_window_panels, reset_turns_x8_off_and_keeps_the_invert_toggles)
{
    MainWindow& w = *window;
    w.cb_multiply_contrast->setChecked(true);
    w.cb_multiply_gamma->setChecked(true);
    w.slider_constrast->set_value(300, false);
    w.slider_chroma->set_value(-50, false);
    w.slider_gamma->set_value(100, false);
    w.slider_black_point->set_value(40, false);
    w.slider_white_point->set_value(200, false);
    w.cb_invert_black_point->setChecked(true);
    w.reset_log_conversion();
    for (lv::button_dark_flat* x8 :
         {w.cb_multiply_contrast, w.cb_multiply_chroma, w.cb_multiply_luminance, w.cb_multiply_gamma})
        EXPECT_FALSE(x8->isChecked());
    EXPECT_EQ(w.slider_constrast->get_value(), 0.0f);
    // The label range has to come back along with the toggle: 1.5 is the top without x8, against
    // the 12.00 shown at full travel with it.
    EXPECT_EQ(w.slider_constrast->display_max, 1.5f);
    EXPECT_EQ(w.slider_chroma->get_value(), 0.0f);
    EXPECT_EQ(w.slider_gamma->get_value(), 500.0f);
    EXPECT_EQ(w.slider_black_point->get_value(), 0.0f);
    EXPECT_EQ(w.slider_white_point->get_value(), 255.0f);
    EXPECT_TRUE(w.cb_invert_black_point->isChecked());
    // The Log Conversion at its neutral values is the identity.
    EXPECT_NEAR(w.lut_general.at(16, 16, 16).red, 16 / 31.0f * 65535.0f, 4.0f);
}

TEST_F(main_window_panels, match_controls_rerender_and_rematch)
{
    MainWindow& w = *window;
    show_grey_pair();
    // Grid point 12 stands for 12 / 31 * 255 = 98.7, the one nearest to grey 100. This table uses
    // a 0 to 255 scale, unlike lut_general.
    const float matched = w.lut_before_after.at(12, 12, 12).red;
    EXPECT_GT(matched, 12 / 31.0f * 255.0f + 20.0f);

    // Each option recomputes the match (a spoiled table comes back) and re-renders.
    for (lv::checkbox_flat* option :
         {w.cb_white_balance, w.cb_white_balance_keep_full_black_white, w.cb_neutralize_picked_after_colors,
          w.cb_harmonize_saturation, w.cb_before_after_color_matching, w.cb_keep_white_black, w.cb_keep_grey}) {
        option->setEnabled(true);
        EXPECT_TRUE(rerenders([&] {
            w.lut_before_after.set_identity(0.0f);
            option->toggle();
            // Checked inside the action, before rerenders() runs the event loop, so the recompute
            // must happen during the toggle itself.
            EXPECT_GT(w.lut_before_after.at(31, 31, 31).red, 0.0f) << option->text().toStdString();
        })) << option->text().toStdString();
        // Puts the option back, so the next one is tried from the same settings.
        option->toggle();
    }

    // The Smoother re-derives the table from the raw differences; at 0 it is the raw table again.
    EXPECT_TRUE(rerenders([&] { w.slider_lut_before_after_blur->set_value(1000, true); }));
    EXPECT_EQ(w.slider_lut_before_after_blur->caption_text(), QStringLiteral("LUT Smoother: 100%"));
    EXPECT_TRUE(rerenders([&] { w.slider_lut_before_after_blur->set_value(0, true); }));
    // Shows that smoothing does not accumulate: the value from before the Smoother was moved
    // returns.
    EXPECT_NEAR(w.lut_before_after.at(12, 12, 12).red, matched, 0.5f);

    // Strength mixes the match in the rendering: at 0 the view shows the To Match grey.
    EXPECT_TRUE(rerenders([&] { w.slider_lut_before_after_strength->set_value(0, true); }));
    // The picture is grey, so one channel is enough. Both plain and full serve as references for
    // the checks further down.
    const int plain = qGreen(centre_pixel());
    EXPECT_NEAR(plain, 100, 2);
    EXPECT_TRUE(rerenders([&] { w.slider_lut_before_after_strength->set_value(100, true); }));
    const int full = qGreen(centre_pixel());
    EXPECT_GT(full, plain + 20);

    // The factor faders re-render with the new factors; hue stops at 100, saturation and brightness at 200.
    for (lv::fader_long_round* f : {w.slider_factor_hue, w.slider_factor_saturation, w.slider_factor_brightness})
        EXPECT_TRUE(rerenders([&] { f->set_value(500, true); })) << f->caption.toStdString();
    // The 500 asked for is past each maximum, so the fader has to limit it. Hue starts at 100 and
    // ends there, yet a render is still expected.
    EXPECT_EQ(w.slider_factor_hue->get_value(), 100.0f);
    EXPECT_EQ(w.slider_factor_saturation->get_value(), 200.0f);
    EXPECT_EQ(w.slider_factor_brightness->get_value(), 200.0f);
    // Brightness at 200 strengthens the match beyond its normal result, so the grey ends up
    // lighter than full.
    EXPECT_GT(qGreen(centre_pixel()), full);

    // The eye switches the match off in the preview.
    EXPECT_TRUE(rerenders([&] { click(w.bt_eye_target_matching); }));
    // The factors are still at their maximum here, so this only holds if the eye bypasses the
    // whole match.
    EXPECT_NEAR(qGreen(centre_pixel()), plain, 1);
}

// The Brightness factor alone, the other two factors at 100 %: each position gives its own match, from none at 0 %
// (the To Match grey stays) to twice the lightness change at 200 %.
TEST_F(main_window_panels, the_brightness_factor_alone_recomputes_the_match)
{
    MainWindow& w = *window;
    show_grey_pair();
    // The bounds below hold only from this starting point, with hue and saturation at 100.
    ASSERT_EQ(w.slider_factor_hue->get_value(), 100.0f);
    ASSERT_EQ(w.slider_factor_saturation->get_value(), 100.0f);
    const float grid_grey = 12 / 31.0f * 255.0f;
    const float full = w.lut_before_after.at(12, 12, 12).red;
    ASSERT_GT(full, grid_grey + 20.0f);

    struct brightness_case
    {
        float percent;
        float low, high; // bounds of the match at the grey's grid point
    };
    // Were full 149, the 50 % case would allow 113.7 to 134. 100 % comes last and must hit full
    // exactly: after 0 % and 200 %, a table scaled in place could not be relied on to return
    // there.
    const brightness_case cases[] = {
        {0.0f, grid_grey - 3.0f, grid_grey + 3.0f},
        {50.0f, grid_grey + 15.0f, full - 15.0f},
        {200.0f, full + 20.0f, 255.0f},
        {100.0f, full, full},
    };
    for (const brightness_case& c : cases) {
        EXPECT_TRUE(rerenders([&] { w.slider_factor_brightness->set_value(c.percent, true); })) << c.percent;
        const float matched = w.lut_before_after.at(12, 12, 12).red;
        EXPECT_GE(matched, c.low) << c.percent;
        EXPECT_LE(matched, c.high) << c.percent;
    }
}

TEST_F(main_window_panels, option_dependencies_and_layouts)
{
    MainWindow& w = *window;
    // The point layout after construction: the point options enabled, the factor faders hidden.
    for (QWidget* widget : w.mode_point_widgets)
        EXPECT_TRUE(widget->isEnabled());
    // isHidden() looks at the widget's own state, so the result does not depend on whether its
    // parent is showing.
    for (QWidget* fader : w.mode_factor_faders)
        EXPECT_TRUE(fader->isHidden());
    // The match options lead the list, in their order; the factor faders are the three of this panel.
    const std::vector<QWidget*> options = {w.cb_white_balance, w.cb_white_balance_keep_full_black_white,
                                           w.cb_neutralize_picked_after_colors, w.cb_keep_white_black, w.cb_keep_grey};
    // Must stop the test before std::equal, which reads as many elements from the second list as
    // options has and would run past the end of a shorter one.
    ASSERT_GE(w.mode_point_widgets.size(), options.size());
    EXPECT_TRUE(std::equal(options.begin(), options.end(), w.mode_point_widgets.begin()));
    EXPECT_EQ(w.mode_factor_faders,
              (std::vector<QWidget*>{w.slider_factor_hue, w.slider_factor_saturation, w.slider_factor_brightness}));

    w.cb_white_balance_keep_full_black_white->setChecked(false);
    w.cb_white_balance->setChecked(false);
    EXPECT_FALSE(w.cb_white_balance_keep_full_black_white->isEnabled());
    EXPECT_FALSE(w.cb_neutralize_picked_after_colors->isEnabled());
    w.cb_white_balance->setChecked(true);
    EXPECT_TRUE(w.cb_white_balance_keep_full_black_white->isEnabled());
    EXPECT_TRUE(w.cb_neutralize_picked_after_colors->isEnabled());

    struct interpolation_case
    {
        int mode;
        bool enabled;
    };
    for (const interpolation_case& c : {interpolation_case{0, false}, interpolation_case{1, true}}) {
        w.mode = c.mode;
        // Assigning mode updates no widget by itself, and setChecked() emits toggled only on a
        // change. Going off and on again makes the dependency run under the new mode.
        w.cb_before_after_color_matching->setChecked(false);
        w.cb_before_after_color_matching->setChecked(true);
        EXPECT_EQ(w.cb_keep_white_black->isEnabled(), c.enabled) << c.mode;
        EXPECT_EQ(w.cb_keep_grey->isEnabled(), c.enabled) << c.mode;
    }
    // The Reference-source radios exclude each other and stay hidden.
    w.rb_color_chart_saved_after_colors->setChecked(true);
    EXPECT_FALSE(w.rb_color_chart_after_image->isChecked());
    EXPECT_TRUE(w.rb_color_chart_after_image->isHidden());
    EXPECT_EQ(w.fader_harmonize_saturation->get_value(), 1000.0f);
}

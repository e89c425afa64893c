/*
 * Drives the zoom panel together with a real view widget and checks that both agree after a change
 * from either side. Zoom set on the panel, picked in the combo box or moved on the fader has to
 * reach the view, come back as the percentage text and be announced through view_changed. The
 * background grey and the optional button for an external view are checked through the callbacks
 * their owner supplies.
 */
#include "lv/views/navigator_zoom_widget.h"

#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/view_widget.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/dial.h"
#include "lv/widgets/fader_small.h"

#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// Members are destroyed in reverse order: the panel goes before the widget it steers, and the
// widget before the image it was given by pointer.
struct panel_fixture
{
    QImage image{1200, 800, QImage::Format_ARGB32};
    lv::view_widget widget{nullptr, false};
    lv::navigator_zoom_widget panel;

    explicit panel_fixture(std::function<void()> external = nullptr) : panel(&widget, nullptr, std::move(external))
    {
        image.fill(0xFF406080);
        widget.resize(400, 300);
        widget.set_image(&image, true);
    }
};

TEST(navigator_zoom_widget, shows_the_zoom)
{
    panel_fixture f;
    const struct
    {
        // A fader value of -1 marks a row whose fader position is not compared.
        float zoom;
        QString text;
        float fader;
    } cases[] = {
        {0.005f, "0.5%", -1}, // below the fader's range: the fader's own rule applies
        {2.0f, "200%", 200},
        {0.25f, "25%", 25},
        {10.0f, "1000%", 1000},
    };
    for (const auto& c : cases) {
        // Puts the fader at a known 100 first, so a position left by the previous row cannot
        // satisfy the check.
        f.panel.zoom_fader->set_value(100, false);
        f.panel.set_zoom_level(c.zoom);
        EXPECT_EQ(f.panel.zoom_combo->currentText(), c.text);
        if (c.fader >= 0) {
            EXPECT_FLOAT_EQ(f.panel.zoom_fader->get_value(), c.fader) << c.zoom;
        }
    }
    QSignalSpy changed(&f.panel, &lv::navigator_zoom_widget::view_changed);
    f.panel.set_zoom_level(1.5f);
    // Repeating the same zoom emits nothing, and the NaN below leaves the text at 150%.
    f.panel.set_zoom_level(1.5f);
    EXPECT_EQ(changed.count(), 1);
    f.panel.set_zoom_level(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.panel.zoom_combo->currentText(), "150%");
}

TEST(navigator_zoom_widget, controls_steer_the_view_and_report_once)
{
    panel_fixture f;
    f.panel.set_zoom_level(0.7f);
    QSignalSpy changed(&f.panel, &lv::navigator_zoom_widget::view_changed);

    f.panel.zoom_to_100_percent();
    EXPECT_EQ(f.widget.get_zoom_level(), 1.0f);
    EXPECT_EQ(f.panel.zoom_combo->currentText(), "100%");
    EXPECT_EQ(changed.count(), 1);

    const int index = f.panel.zoom_combo->findText("500%");
    ASSERT_GE(index, 0);
    // QComboBox emits activated for a choice by the user, not for a change made in code, so the
    // test emits it itself.
    emit f.panel.zoom_combo->activated(index);
    EXPECT_EQ(f.widget.get_zoom_level(), 5.0f);
    EXPECT_EQ(changed.count(), 2);

    f.panel.zoom_fader->set_value(250, true);
    EXPECT_EQ(f.widget.get_zoom_level(), 2.5f);
    EXPECT_EQ(f.panel.zoom_combo->currentText(), "250%");
    EXPECT_EQ(changed.count(), 3);

    f.panel.zoom_to_fit();
    EXPECT_LT(f.widget.get_zoom_level(), 1.0f);
    // A fit may announce itself more than once, so this is a lower bound and not an exact count.
    EXPECT_GE(changed.count(), 4);

    // The wheel reaches the panel through the view's zoom hook.
    const float before = f.widget.get_zoom_level();
    // An angle delta of 120 is one wheel notch and multiplies the zoom by 1.2: from 0.25 the text
    // would become "30%".
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.widget.view->viewport(), &wheel);
    EXPECT_EQ(f.panel.zoom_combo->currentText(), QString::number(double(before * 1.2f * 100), 'f', 0) + "%");
}

// The grey starts at 64; a change goes to the owner, which remembers it and gives it back next time.
TEST(navigator_zoom_widget, background_grey_from_and_to_the_owner)
{
    panel_fixture f;
    EXPECT_EQ(f.widget.styleSheet(), "#view{border:none;background:rgb(64,64,64);}");
    EXPECT_EQ(f.panel.navigation_view->background_color, QColor(64, 64, 64, 255));
    EXPECT_EQ(f.panel.navigation_view->styleSheet(),
              "border: 2px solid rgb(55,63,61);background-color: rgba(64, 64, 64, 255);");
    std::vector<float> told;
    // The callback is set after construction, so the starting 64 is not in the list; one dial
    // change gives exactly one entry.
    f.panel.background_changed_callback = [&told](float grey) { told.push_back(grey); };
    f.panel.background_dial->setValue_float(100);
    EXPECT_EQ(f.widget.styleSheet(), "#view{border:none;background:rgb(100,100,100);}");
    EXPECT_EQ(told, std::vector<float>{100.0f});
}

TEST(navigator_zoom_widget, external_view_button_only_with_a_callback)
{
    panel_fixture without;
    auto* grid = qobject_cast<QGridLayout*>(without.panel.layout());
    ASSERT_NE(grid, nullptr);
    // Without a callback the cell stays empty, instead of holding a disabled or hidden button.
    EXPECT_EQ(grid->itemAtPosition(1, 1), nullptr);

    int opened = 0;
    panel_fixture with([&opened] { ++opened; });
    grid = qobject_cast<QGridLayout*>(with.panel.layout());
    ASSERT_NE(grid->itemAtPosition(1, 1), nullptr);
    auto* button = qobject_cast<QPushButton*>(grid->itemAtPosition(1, 1)->widget());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(31, 31));
    button->click();
    EXPECT_EQ(opened, 1);
}

} // namespace

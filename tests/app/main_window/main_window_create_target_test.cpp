#include "main_window/main_window.h"

#include "modal_answer.h"

#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/radio.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

void answer(QMessageBox* box, QMessageBox::StandardButton button)
{
    if (QAbstractButton* b = box->button(button))
        b->click();
    else
        box->reject();
}

// Runs `action` on the input dialog once it is open.
void when_input_open(const std::function<void(QInputDialog&)>& action)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// The real window with a small To Match image shown and three chart points.
class main_window_create_target : public testing::Test
{
protected:
    void SetUp() override
    {
        color_chart_point_new::radius = 2.0f;
        free_color_point_new::radius = 2.0f;
        window = std::make_unique<MainWindow>(nullptr);
        // Targets are edited in Color Chart mode (the settings restore chooses the start mode).
        window->set_mode(1);
        window->image_before = lv::image_unified<lv::image_freeimage>(60, 40, false);
        window->image_after = window->image_before;
        window->select_view_tab(window->bt_image_before);
        window->color_chart_points.resize(3);
        for (std::size_t n = 0; n < 3; ++n)
            window->color_chart_points[n].x = 0.2f * static_cast<float>(n + 1);
        view = window->preview_area->view_widget->view;
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<MainWindow> window;
    lv::graphics_view* view = nullptr;
};

TEST_F(main_window_create_target, the_panel_starts_hidden_with_its_controls_in_their_start_states)
{
    ASSERT_NE(window->panel_create_target, nullptr);
    EXPECT_TRUE(window->panel_create_target->isHidden());
    struct case_t
    {
        lv::button_dark_flat* button;
        bool checkable, checked;
        QString tip_start;
    };
    const case_t cases[] = {
        {window->bt_eye_create_target, true, true, "Disables the effects of the Target Matching area."},
        {window->bt_add_grey_points, true, false, "Switches to the grey point adding mode."},
        {window->bt_add_color_points, true, false, "Switches to the color point adding mode."},
        {window->bt_delete_points, true, false, "Switches to the color chart point deletion mode."},
        {window->bt_save_template, false, false, "Add custom template"},
        {window->bt_show_chart_markers, true, true, "Toggles the display of the color chart markers"},
        {window->bt_rotate_chart, false, false, "Rotates the color chart counter clockwise."},
    };
    for (const case_t& c : cases) {
        ASSERT_NE(c.button, nullptr);
        SCOPED_TRACE(c.tip_start.toStdString());
        EXPECT_EQ(c.button->isCheckable(), c.checkable);
        EXPECT_EQ(c.button->isChecked(), c.checked);
        EXPECT_TRUE(c.button->toolTip().startsWith(c.tip_start));
        if (c.button != window->bt_eye_create_target) {
            EXPECT_EQ(c.button->size(), QSize(33, 32));
        }
    }
    EXPECT_FLOAT_EQ(window->fader_point_radius->get_value(), 200.0f);
    EXPECT_EQ(window->fader_point_radius->minimum(), 50);
    EXPECT_EQ(window->fader_point_radius->maximum(), 1000);
    EXPECT_EQ(window->fader_point_hue->maximum(), 100);
    EXPECT_EQ(window->fader_point_saturation->maximum(), 200);
    EXPECT_EQ(window->fader_point_brightness->maximum(), 200);
    for (lv::fader_long_round* f :
         {window->fader_point_hue, window->fader_point_saturation, window->fader_point_brightness}) {
        EXPECT_FALSE(f->isEnabled());
        EXPECT_FLOAT_EQ(f->get_value(), 100.0f);
    }
    // The radius fader and the six tools are enabled by mode.
    for (QWidget* w : std::initializer_list<QWidget*>{window->fader_point_radius, window->bt_add_grey_points,
                                                      window->bt_rotate_chart})
        EXPECT_NE(std::find(window->mode_point_widgets.begin(), window->mode_point_widgets.end(), w),
                  window->mode_point_widgets.end());
}

TEST_F(main_window_create_target, editing_tools_are_exclusive_and_refused_off_the_image_tabs)
{
    window->bt_show_chart_markers->setChecked(false);
    QTest::mouseClick(window->bt_add_grey_points, Qt::LeftButton);
    EXPECT_TRUE(window->bt_add_grey_points->isChecked());
    EXPECT_TRUE(window->bt_show_chart_markers->isChecked());
    EXPECT_EQ(view->dragMode(), QGraphicsView::NoDrag);
    QTest::mouseClick(window->bt_add_color_points, Qt::LeftButton);
    EXPECT_FALSE(window->bt_add_grey_points->isChecked());
    EXPECT_TRUE(window->bt_add_color_points->isChecked());
    QTest::mouseClick(window->bt_delete_points, Qt::LeftButton);
    EXPECT_FALSE(window->bt_add_color_points->isChecked());
    EXPECT_TRUE(window->bt_delete_points->isChecked());
    QTest::mouseClick(window->bt_delete_points, Qt::LeftButton);
    EXPECT_FALSE(window->bt_delete_points->isChecked());
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);

    // The markers toggle leaves any tool.
    QTest::mouseClick(window->bt_add_grey_points, Qt::LeftButton);
    QTest::mouseClick(window->bt_show_chart_markers, Qt::LeftButton);
    EXPECT_FALSE(window->bt_add_grey_points->isChecked());
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);

    struct case_t
    {
        lv::button_dark_flat* tool;
        bool preview_tab, saved_colors;
        const char* refusal; // nullptr: accepted
    };
    const case_t cases[] = {
        {window->bt_add_grey_points, true, false, "Only available when viewing the Reference or To Match image"},
        {window->bt_delete_points, true, false, "Only available when viewing the Reference or To Match image"},
        {window->bt_add_grey_points, false, true, "Load a Reference Image First"},
        {window->bt_add_color_points, false, true, "Load a Reference Image First"},
        {window->bt_delete_points, false, true, nullptr},
    };
    for (const case_t& c : cases) {
        window->select_view_tab(c.preview_tab ? window->bt_image_preview : window->bt_image_before);
        window->rb_color_chart_saved_after_colors->setChecked(c.saved_colors);
        QString title;
        modal_answer box([&](QMessageBox* b) {
            title = b->windowTitle();
            answer(b, QMessageBox::Ok);
        });
        QTest::mouseClick(c.tool, Qt::LeftButton);
        // The tool is switched off at once; the refusal's box follows the click.
        EXPECT_EQ(c.tool->isChecked(), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_TRUE(box.came());
        } else {
            QTest::qWait(100);
            EXPECT_FALSE(*box.seen);
        }
        if (c.refusal) {
            EXPECT_EQ(title, QString::fromUtf8(c.refusal));
        }
        if (c.tool->isChecked())
            QTest::mouseClick(c.tool, Qt::LeftButton);
    }
}

TEST_F(main_window_create_target, per_point_faders_show_the_current_point_and_set_every_selected_one)
{
    window->color_chart_points[2].factor_saturation = 1.5f;
    window->color_chart_points_selected = {0, 2};
    window->update_color_chart_selected_point();
    EXPECT_TRUE(window->fader_point_hue->isEnabled());
    EXPECT_FLOAT_EQ(window->fader_point_saturation->get_value(), 150.0f);

    window->view_dirty = false;
    window->fader_point_hue->set_value(40.0f, true);
    window->fader_point_saturation->set_value(180.0f, true);
    window->fader_point_brightness->set_value(20.0f, true);
    for (std::size_t n : {std::size_t(0), std::size_t(2)}) {
        EXPECT_FLOAT_EQ(window->color_chart_points[n].factor_hue, 0.4f);
        EXPECT_FLOAT_EQ(window->color_chart_points[n].factor_saturation, 1.8f);
        EXPECT_FLOAT_EQ(window->color_chart_points[n].factor_brightness, 0.2f);
    }
    EXPECT_FLOAT_EQ(window->color_chart_points[1].factor_hue, 1.0f);
    EXPECT_TRUE(window->view_dirty);

    // Free Point mode sets the selected free pairs; a stale index is skipped.
    window->set_mode(2);
    window->free_color_points.resize(2);
    window->free_color_points_selected = {1, 7};
    window->fader_point_hue->set_value(70.0f, true);
    EXPECT_FLOAT_EQ(window->free_color_points[1].factor_hue, 0.7f);
    EXPECT_FLOAT_EQ(window->free_color_points[0].factor_hue, 1.0f);
    EXPECT_FLOAT_EQ(window->color_chart_points[0].factor_hue, 0.4f);

    // With nothing selected the faders are disabled and keep their values.
    window->color_chart_points_selected.clear();
    window->free_color_points_selected.clear();
    window->update_color_chart_selected_point();
    EXPECT_FALSE(window->fader_point_brightness->isEnabled());
    EXPECT_FLOAT_EQ(window->fader_point_brightness->get_value(), 20.0f);
}

TEST_F(main_window_create_target, radius_fader_sets_the_radius_of_the_mode_in_use)
{
    struct case_t
    {
        int mode;
        float value, chart, free;
    };
    const case_t cases[] = {{1, 350, 3.5f, 2.0f}, {2, 80, 3.5f, 0.8f}, {0, 900, 3.5f, 0.8f}};
    for (const case_t& c : cases) {
        window->set_mode(c.mode);
        window->fader_point_radius->set_value(c.value, true);
        EXPECT_FLOAT_EQ(color_chart_point_new::radius, c.chart) << c.mode;
        EXPECT_FLOAT_EQ(free_color_point_new::radius, c.free) << c.mode;
    }
}

TEST_F(main_window_create_target, rotate_moves_the_corner_roles_of_the_viewed_chart)
{
    const QPolygonF start({{0.1, 0.2}, {0.8, 0.1}, {0.9, 0.9}, {0.2, 0.8}});
    window->polygon_color_chart_before = start;
    window->polygon_color_chart_after = start;
    window->bt_rotate_chart->click();
    EXPECT_EQ(window->polygon_color_chart_before, QPolygonF({{0.8, 0.1}, {0.9, 0.9}, {0.2, 0.8}, {0.1, 0.2}}));
    EXPECT_EQ(window->polygon_color_chart_after, start);
    for (int n = 0; n < 3; ++n)
        window->bt_rotate_chart->click();
    EXPECT_EQ(window->polygon_color_chart_before, start);

    window->select_view_tab(window->bt_image_after);
    window->bt_rotate_chart->click();
    EXPECT_EQ(window->polygon_color_chart_after[0], QPointF(0.8, 0.1));
    window->select_view_tab(window->bt_image_preview);
    window->bt_rotate_chart->click();
    EXPECT_EQ(window->polygon_color_chart_after[0], QPointF(0.8, 0.1));
    EXPECT_EQ(window->polygon_color_chart_before, start);
}

TEST_F(main_window_create_target, reset_deletes_the_points_of_the_mode_only_on_yes)
{
    window->polygon_color_chart_before = QPolygonF({{0.1, 0.2}, {0.8, 0.1}, {0.9, 0.9}, {0.2, 0.8}});
    window->combo_color_chart_template->addItem(QStringLiteral("Studio"));
    window->combo_color_chart_template->setCurrentIndex(0);
    window->slider_factor_hue->set_value(50.0f, false);
    window->color_chart_points_selected = {1};
    window->update_color_chart_selected_point();
    window->fader_point_hue->set_value(30.0f, true);
    window->chart_template_text = QStringLiteral("Studio");
    window->saved_colors_text = QStringLiteral("Daylight");

    for (QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::NoButton}) {
        modal_answer box([reply](QMessageBox* b) { answer(b, reply); });
        window->delete_all_color_points();
        EXPECT_TRUE(*box.seen);
        EXPECT_EQ(window->color_chart_points.size(), 3u);
    }
    modal_answer box([](QMessageBox* b) {
        EXPECT_EQ(b->windowTitle(), QStringLiteral("Delete all Color Points?"));
        answer(b, QMessageBox::Yes);
    });
    window->delete_all_color_points();
    EXPECT_TRUE(window->color_chart_points.empty());
    EXPECT_EQ(window->polygon_color_chart_before[0], QPointF(0.25, 0.25));
    EXPECT_TRUE(window->color_chart_points_selected.empty());
    EXPECT_EQ(window->combo_color_chart_template->currentIndex(), -1);
    EXPECT_TRUE(window->combo_color_chart_template->currentText().isEmpty());
    EXPECT_FLOAT_EQ(window->slider_factor_hue->get_value(), 100.0f);
    EXPECT_FLOAT_EQ(window->fader_point_hue->get_value(), 100.0f);
    EXPECT_FALSE(window->fader_point_hue->isEnabled());
    EXPECT_TRUE(window->chart_template_text.isEmpty());
    EXPECT_TRUE(window->saved_colors_text.isEmpty());
}

TEST_F(main_window_create_target, header_eye_drives_the_target_matching_eye)
{
    ASSERT_TRUE(window->bt_eye_target_matching->isChecked());
    QTest::mouseClick(window->bt_eye_create_target, Qt::LeftButton);
    EXPECT_FALSE(window->bt_eye_target_matching->isChecked());
    EXPECT_TRUE(window->view_dirty);
    QTest::mouseClick(window->bt_eye_create_target, Qt::LeftButton);
    EXPECT_TRUE(window->bt_eye_target_matching->isChecked());
}

TEST_F(main_window_create_target, save_template_asks_for_a_name_in_color_chart_mode_only)
{
    const QString folder = window->location_color_chart;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    window->color_chart_template_load();

    window->set_mode(2);
    {
        modal_answer box([](QMessageBox* b) {
            EXPECT_EQ(b->windowTitle(), QStringLiteral("Can Only Save in Color Chart Mode"));
            answer(b, QMessageBox::Ok);
        });
        window->bt_save_template->click();
        EXPECT_TRUE(box.came());
    }
    window->set_mode(1);
    when_input_open([](QInputDialog& dialog) { dialog.reject(); });
    window->bt_save_template->click();
    EXPECT_TRUE(QDir(folder).isEmpty());

    when_input_open([](QInputDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter Color Chart Name"));
        dialog.setTextValue(QStringLiteral("My Chart"));
        dialog.accept();
    });
    window->bt_save_template->click();
    EXPECT_TRUE(QFileInfo::exists(folder + "/My Chart.cct"));
    ASSERT_EQ(window->color_chart_templates.size(), 1u);
    EXPECT_EQ(window->color_chart_templates[0].points.size(), 3u);
    EXPECT_EQ(window->combo_color_chart_template->itemText(0), QStringLiteral("My Chart"));
}

} // namespace

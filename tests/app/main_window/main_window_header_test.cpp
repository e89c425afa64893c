#include "main_window/main_window.h"
#include "main_window/settings_dialog.h"

#include "app/photoshop/photoshop_test_support.h"
#include "engine/color_chart_point_new.h"
#include "engine/free_color_point_new.h"
#include "photoshop/photoshop_commands.h"

#include "lv/lut/lut_rgba_variable.h"
#include "lv/views/graphics_view.h"
#include "lv/views/scene_image.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/combobox_flat.h"
#include "lv/widgets/dialog_about.h"
#include "lv/widgets/fader_long_round.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/textedit.h"
#include "modal_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Hands the next modal window of the type to `answer` from a timer (for dialogs that are not message boxes).
template <typename Dialog> class modal_window_answer
{
public:
    // Shared with the timer's lambda, which holds its own reference to the flag. Tests read it
    // after the call that opened the dialog has returned; false then means that no window of the
    // type was met.
    std::shared_ptr<bool> seen = std::make_shared<bool>(false);

    // Polling starts here, so the object has to exist before the click that opens the dialog: that
    // click blocks in the dialog's own event loop, where the timer still fires. A modal window of
    // another type is passed over and polling goes on.
    explicit modal_window_answer(std::function<void(Dialog*)> answer)
    {
        auto flag = seen;
        QObject::connect(&timer_, &QTimer::timeout, [this, flag, answer] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible()) {
                // Stopped before the answer runs, because the dialog may still be visible if the
                // answer spins the event loop, and a second timeout would then answer it again.
                // One object therefore answers one dialog.
                timer_.stop();
                *flag = true;
                answer(dialog);
            }
        });
        timer_.start(10);
    }

private:
    // Sender of the connection that captures `this`; as a member it is destroyed with the object,
    // and the connection ends with it.
    QTimer timer_;
};

// The real window, shown, with stand-ins for the panels and tools that other concerns create, so that the
// header's switching can be seen on them.
class main_window_header : public testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        w = std::make_unique<MainWindow>(nullptr);
        auto panel = [this](lv::panel*& member) {
            if (!member)
                member = new lv::panel(new QVBoxLayout, false, w->centralWidget());
        };
        panel(w->panel_target_matching);
        panel(w->panel_log_conversion);
        panel(w->panel_create_target);
        // The starting state that the panel test expects: Create Target hidden, the other two
        // panels showing.
        w->panel_create_target->hide();
        auto tool = [this](lv::button_dark_flat*& member) {
            if (!member) {
                member = new lv::button_dark_flat(QString(), w->centralWidget());
                member->setCheckable(true);
            }
        };
        tool(w->bt_add_color_points);
        tool(w->bt_add_grey_points);
        tool(w->bt_delete_points);
        if (!w->fader_point_radius) {
            w->fader_point_radius = new lv::fader_long_round(false, "Point radius: %1", 0, 0, 1000, 200, 0, 500, 1000);
            // The constructor call names no parent, so the fader is given one here; the central
            // widget then deletes it along with the window.
            w->fader_point_radius->setParent(w->centralWidget());
        }
        // One widget for each of the window's two mode lists. Tests see a mode's layout on them:
        // point_widget is enabled in the point modes, factor_fader is shown in Pixel Difference.
        point_widget = new QWidget(w->centralWidget());
        factor_fader = new QWidget(w->centralWidget());
        w->mode_point_widgets.push_back(point_widget);
        w->mode_factor_faders.push_back(factor_fader);
        w->resize(1300, 800);
        w->show();
        // The tests send mouse clicks and ask isVisible(), which need a window that is really on
        // screen. A failed wait ends the set-up and the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    // The window goes first, so that settings it may store while closing are cleared too and
    // cannot reach the next test.
    void TearDown() override
    {
        w.reset();
        QSettings().clear();
    }

    // Finds a header drop-down by its title, which is compared exactly. Returns null when there is
    // none, so callers assert on the result before clicking.
    lv::button_combobox* drop_down(const QString& title) const
    {
        for (auto* combo : w->findChildren<lv::button_combobox*>())
            if (combo->title == title)
                return combo;
        return nullptr;
    }
    // Looked up by object name on each call; null if the window has no such button.
    QAbstractButton* create_modify() const { return w->findChild<QAbstractButton*>("bt_create_modify"); }

    std::unique_ptr<MainWindow> w;
    // This and factor_fader are owned by the window's central widget, so both pointers dangle once
    // `w` is reset.
    QWidget* point_widget = nullptr;
    QWidget* factor_fader = nullptr;
};

// What the header should look like in one mode. Used as a positional initialiser in the tables
// below, so the order of the fields matters.
struct mode_state
{
    int mode;
    bool chart_checked, free_checked, pixel_checked;
    bool set_colors_enabled;
    // True for Color Chart and Free Point: point widgets enabled and factor faders hidden. False
    // for Pixel Difference, where it is the other way round.
    bool point_layout;
};

// Compares with EXPECT only, so one call reports every difference and the caller carries on.
// isHidden() asks about the widget's own state, which does not depend on whether its parents are
// visible.
void expect_state(const MainWindow& w, const mode_state& s, QWidget* point_widget, QWidget* factor_fader)
{
    EXPECT_EQ(w.mode, s.mode);
    EXPECT_EQ(w.bt_mode_color_chart->isChecked(), s.chart_checked);
    EXPECT_EQ(w.bt_mode_free_point->isChecked(), s.free_checked);
    EXPECT_EQ(w.bt_mode_pixel_difference->isChecked(), s.pixel_checked);
    EXPECT_EQ(w.bt_set_colors->isEnabled(), s.set_colors_enabled);
    EXPECT_EQ(point_widget->isEnabled(), s.point_layout);
    EXPECT_EQ(factor_fader->isHidden(), s.point_layout);
}

TEST_F(main_window_header, mode_entries_switch_the_window)
{
    // The radii are static and outlive the window, so they are kept here and put back at the end.
    // The body uses no ASSERT, so a failed check does not skip the restoring.
    const float chart_radius = color_chart_point_new::radius;
    const float free_radius = free_color_point_new::radius;
    color_chart_point_new::radius = 2.5f;
    free_color_point_new::radius = 1.5f;
    w->image_after = lv::image_unified<lv::image_freeimage>(1000, 400, true);

    // The options that Color Chart is expected to switch on. They are cleared first, so that
    // finding them checked after the first step can only come from the mode switch.
    const std::vector<QAbstractButton*> options = {w->cb_white_balance,
                                                   w->cb_white_balance_keep_full_black_white,
                                                   w->cb_neutralize_picked_after_colors,
                                                   w->cb_harmonize_saturation,
                                                   w->cb_before_after_color_matching,
                                                   w->cb_keep_white_black,
                                                   w->cb_keep_grey};
    for (QAbstractButton* option : options)
        option->setChecked(false);

    struct step
    {
        QAbstractButton* entry;
        mode_state state;
        float radius; // fader_point_radius afterwards; < 0: left alone
    };
    // The fader shows a hundred times the mode's static radius: 2.5 gives 250 for Color Chart and
    // 1.5 gives 150 for Free Point. The order also covers entering the point modes from each other
    // and from Pixel Difference.
    const step steps[] = {
        {w->bt_mode_color_chart, {1, true, false, false, true, true}, 250.0f},
        {w->bt_mode_free_point, {2, false, true, false, true, true}, 150.0f},
        {w->bt_mode_pixel_difference, {0, false, false, true, false, false}, -1.0f},
        {w->bt_mode_free_point, {2, false, true, false, true, true}, 150.0f},
        {w->bt_mode_color_chart, {1, true, false, false, true, true}, 250.0f},
        // Clicking the entry of the mode in use keeps it checked.
        {w->bt_mode_color_chart, {1, true, false, false, true, true}, 250.0f},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.entry->text().toStdString());
        // 700 is neither mode's value, so a point mode has to write the fader to pass, and Pixel
        // Difference has to leave it alone.
        w->fader_point_radius->set_value(700.0f, false);
        s.entry->click();
        expect_state(*w, s.state, point_widget, factor_fader);
        if (s.radius >= 0.0f) {
            EXPECT_EQ(w->fader_point_radius->get_value(), s.radius);
        } else {
            EXPECT_EQ(w->fader_point_radius->get_value(), 700.0f);
        }
        EXPECT_EQ(w->image_after_in_use, &w->image_after);
        // The 1000 by 400 image is halved. With the 400 by 1000 image of the next test, which
        // becomes 114 by 285, this shows a limit on the width in one case and on the height in the
        // other.
        EXPECT_EQ(w->thumbnail_after.image.size(), QSize(500, 200));
        if (s.state.mode == 1) {
            for (QAbstractButton* option : options)
                EXPECT_TRUE(option->isChecked()) << option->text().toStdString();
        }
        // Free Point clears these two options but does not reset the rest: White Balance was
        // switched on by the Color Chart step and is still on.
        if (s.state.mode == 2) {
            EXPECT_FALSE(w->cb_harmonize_saturation->isChecked());
            EXPECT_FALSE(w->cb_keep_grey->isChecked());
            EXPECT_TRUE(w->cb_white_balance->isChecked()); // left as it was
        }
    }
    color_chart_point_new::radius = chart_radius;
    free_color_point_new::radius = free_radius;
}

// With the saved colours selected there is no Reference Image for the other modes to use, so their
// entries must show a box and change nothing.
TEST_F(main_window_header, saved_colours_refuse_leaving_color_chart)
{
    w->image_after_saved_colors = lv::image_unified<lv::image_freeimage>(400, 1000, true);
    w->bt_mode_color_chart->click();
    w->rb_color_chart_saved_after_colors->setChecked(true);
    // The precondition for the refusal: choosing the saved colours has to deselect the Reference
    // Image.
    ASSERT_FALSE(w->rb_color_chart_after_image->isChecked());

    for (QAbstractButton* entry : {w->bt_mode_free_point, w->bt_mode_pixel_difference}) {
        SCOPED_TRACE(entry->text().toStdString());
        QString title, text;
        // Armed before the click, which does not return until the box is closed. The texts are
        // copied out while the box is still open.
        modal_answer answer([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        entry->click();
        EXPECT_TRUE(answer.came());
        EXPECT_EQ(title, "No Reference Image Loaded");
        EXPECT_EQ(
            text,
            "Currently a saved color chart is loaded.\nPlease load a Reference Image first before switching modes.");
        // Still Color Chart in full: the refused entry must not stay checked, although it was the
        // one clicked.
        expect_state(*w, {1, true, false, false, true, true}, point_widget, factor_fader);
    }

    // Color Chart works and makes the saved colours' image the Reference in use.
    w->bt_mode_color_chart->click();
    EXPECT_EQ(w->image_after_in_use, &w->image_after_saved_colors);
    // The height limits here: 285 / 1000 = 0.285, and 400 * 0.285 = 114.
    EXPECT_EQ(w->thumbnail_after.image.size(), QSize(114, 285));

    // Pixel Difference set from outside (the settings restore) turns the point tools off and keeps the pixel
    // layout.
    w->bt_add_color_points->setChecked(true);
    w->bt_delete_points->setChecked(true);
    // Called directly, not through the header entry. The saved colours are still selected, but no
    // answer is armed, so the refusal box must not come up on this path.
    w->set_mode(0);
    EXPECT_FALSE(w->bt_add_color_points->isChecked());
    EXPECT_FALSE(w->bt_delete_points->isChecked());
    EXPECT_FALSE(point_widget->isEnabled());
}

TEST_F(main_window_header, create_modify_swaps_the_panels)
{
    w->bt_mode_color_chart->click();
    // One flag stands for the whole swap: Set Colors is active exactly when Create Target is
    // shown, and the other two panels are shown exactly when it is not.
    auto expect_panels = [this](bool create_target) {
        EXPECT_EQ(w->bt_set_colors->active, create_target);
        EXPECT_EQ(w->panel_create_target->isHidden(), !create_target);
        EXPECT_EQ(w->panel_target_matching->isHidden(), create_target);
        EXPECT_EQ(w->panel_log_conversion->isHidden(), create_target);
    };
    // Checked once here, because the steps below call through the pointer without looking.
    ASSERT_NE(create_modify(), nullptr);
    expect_panels(false);

    // On: the Create Target panel in place of the other two, the point tools off.
    w->bt_add_grey_points->setChecked(true);
    create_modify()->click();
    expect_panels(true);
    EXPECT_FALSE(w->bt_add_grey_points->isChecked());

    // A click on Set Colors while on opens nothing and turns it off.
    QTest::mouseClick(w->bt_set_colors, Qt::LeftButton);
    expect_panels(false);
    EXPECT_FALSE(w->bt_set_colors->popup->isVisible());
    // The next click opens the drop-down.
    QTest::mouseClick(w->bt_set_colors, Qt::LeftButton);
    EXPECT_TRUE(w->bt_set_colors->popup->isVisible());
    // Closed by hand, so that the steps below do not start with an open drop-down.
    w->bt_set_colors->popup->hide();

    // Create/Modify again turns it off.
    create_modify()->click();
    expect_panels(true);
    create_modify()->click();
    expect_panels(false);

    // Pixel Difference turns it off and disables Set Colors; Color Chart leaves it off.
    create_modify()->click();
    expect_panels(true);
    // Leaving for Pixel Difference has to undo the swap itself; otherwise Create Target would stay
    // open while the button that turns it off is disabled.
    w->bt_mode_pixel_difference->click();
    expect_panels(false);
    EXPECT_FALSE(w->bt_set_colors->isEnabled());
    w->bt_mode_color_chart->click();
    expect_panels(false);
    EXPECT_TRUE(w->bt_set_colors->isEnabled());
}

TEST_F(main_window_header, pixel_difference_gives_the_view_back_its_pan_tool_and_cursor)
{
    w->bt_mode_color_chart->click();
    create_modify()->click();
    ASSERT_TRUE(w->bt_set_colors->active);
    // A point tool's view: no panning, the cross over the image.
    lv::view_widget* widget = w->preview_area->view_widget;
    ASSERT_NE(widget->item, nullptr);
    // Sets by hand the state in which a point tool leaves the view, so the test does not depend on
    // how the tool gets there.
    widget->view->setDragMode(QGraphicsView::NoDrag);
    widget->item->setCursor(Qt::CrossCursor);

    w->bt_mode_pixel_difference->click();
    EXPECT_FALSE(w->bt_set_colors->active);
    EXPECT_EQ(widget->view->dragMode(), QGraphicsView::ScrollHandDrag);
    // The item's cursor must be removed, not replaced by another: an item with its own cursor
    // hides the view's hand cursor while the mouse is over the image.
    EXPECT_FALSE(widget->item->hasCursor());
}

TEST_F(main_window_header, export_drop_down_writes_the_three_luts)
{
    QTemporaryDir dir;
    // With both eyes on, no box about hidden effects comes up. Such a box would block the click,
    // since the answer below takes file dialogs only.
    w->bt_eye_log_conversion->setChecked(true);
    w->bt_eye_target_matching->setChecked(true);
    w->last_lut_export_path = dir.path();
    if (!w->lineedit_before_file)
        w->lineedit_before_file = new lv::lineedit(w.get());
    if (!w->lineedit_after_file)
        w->lineedit_after_file = new lv::lineedit(w.get());
    // The author goes into the file through the writer's escaping: the header line stays one line.
    QSettings().setValue("settings_author", "Ann \"A\"\nLUT_3D_SIZE 2");

    lv::button_combobox* menu = drop_down("Export LUT");
    ASSERT_NE(menu, nullptr);
    struct export_case
    {
        lv::button_dark_flat* entry;
        QString caption;
        QString file;
    };
    const export_case cases[] = {
        {w->bt_export_log_lut, "Export as", "log.cube"},
        {w->bt_export_color_match_lut, "Export LUT without general color modifications as", "match.cube"},
        {w->bt_export_combined_lut, "Export LUT with general color modifications as", "combined.cube"},
    };
    for (const export_case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Back from the file dialog: the window takes the click as the user's next one.
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The entries sit in the drop-down, so it is opened again for each case; it closes after
        // an entry is pressed.
        QTest::mouseClick(menu, Qt::LeftButton);
        ASSERT_TRUE(menu->popup->isVisible());
        QString caption;
        modal_window_answer<QFileDialog> answer([&](QFileDialog* dialog) {
            caption = dialog->windowTitle();
            // Typed into the name field: selectFile leaves the field as it is once it has the keyboard, which a
            // fast build's dialog may have by now.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            EXPECT_NE(name, nullptr);
            if (name)
                name->setText(dir.filePath(c.file));
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        // Returns after the dialog has closed and the export is done, so the flag, the caption and
        // the file can be checked straight away.
        QTest::mouseClick(c.entry, Qt::LeftButton);
        EXPECT_TRUE(*answer.seen);
        EXPECT_EQ(caption, c.caption);
        QFile file(dir.filePath(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_GE(lines.size(), 3);
        // The stored author holds double quotes and a line break; they come out as single quotes
        // and a space. An unescaped break would end this line after the name and put a false
        // LUT_3D_SIZE line into the file.
        EXPECT_EQ(QString::fromUtf8(lines[0]), "#Generated by: Lumenvale - " + QCoreApplication::applicationName() +
                                                   " - Author: Ann 'A' LUT_3D_SIZE 2");
        EXPECT_EQ(lines[2], "LUT_3D_SIZE 32");
        QTest::qWait(5); // the drop-down closes a millisecond after the press
        EXPECT_FALSE(menu->popup->isVisible());
    }
}

TEST_F(main_window_header, export_drop_down_sends_the_three_luts_to_photoshop)
{
    w->bt_eye_log_conversion->setChecked(true);
    lv::button_combobox* menu = drop_down("Export LUT");
    ASSERT_NE(menu, nullptr);
    struct send_case
    {
        lv::button_dark_flat* entry;
        QString text;
        // A function rather than a ready LUT, so that the expected table is worked out from the
        // window's state when the comparison is made.
        std::function<lv::lut_rgba_variable()> lut;
    };
    const send_case cases[] = {
        {w->bt_photoshop_log_lut, "Sending Log Conversion LUT to Photoshop", [this] { return w->calc_log_lut(); }},
        {w->bt_photoshop_color_match_lut, "Sending Color Match LUT to Photoshop",
         [this] { return w->calc_lut_without_general(); }},
        {w->bt_photoshop_combined_lut, "Sending Combined LUT to Photoshop",
         [this] { return w->calc_lut_with_everything(); }},
    };
    for (const send_case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // New for each case, so the document starts without layers and exactly one is expected
        // after the send.
        simulated_photoshop photoshop;
        photoshop.set_state(simulated_photoshop::document(40, 30));
        // No box should appear. If one does, this closes it so that the test does not hang, and
        // the `seen` flag reports it below.
        modal_answer unexpected([](QMessageBox* box) { box->close(); });
        QTest::mouseClick(menu, Qt::LeftButton);
        QTest::mouseClick(c.entry, Qt::LeftButton);
        // The click returns while the command is still running, so the overlay can be checked
        // before the event loop is spun to let the command finish.
        EXPECT_TRUE(w->waiting_overlay->isVisible());
        EXPECT_EQ(w->waiting_overlay->text_top(), "Waiting for Photoshop");
        EXPECT_EQ(w->waiting_overlay->text_bot(), c.text);
        EXPECT_EQ(w->waiting_overlay->size(), w->size());
        QTRY_VERIFY_WITH_TIMEOUT(!photoshop_command_in_progress(), 60000);
        EXPECT_FALSE(w->waiting_overlay->isVisible());
        EXPECT_FALSE(*unexpected.seen);

        const QJsonArray layers = photoshop.state()["documents"].toArray()[0].toObject()["adjustments"].toArray();
        ASSERT_EQ(layers.size(), 1);
        // The layer holds the LUT file as hex text; decoded, it must equal byte for byte the .3dl
        // data of the same LUT resampled to an edge of 17.
        const QByteArray sent = QByteArray::fromHex(layers[0].toObject()["LUT3DFileData"].toString().toLatin1());
        EXPECT_EQ(sent, lv::photoshop_api::lut_3dl_bytes(resample_lut(c.lut(), 17)));
    }
    EXPECT_TRUE(w->photoshop);
}

TEST_F(main_window_header, get_image_entries_fetch_from_photoshop)
{
    struct fetch_case
    {
        lv::button_dark_flat* entry;
        QString text;
        QString copy;
        // Reads the size from the window's member when called, which must be after the fetch has
        // finished.
        std::function<QSize()> loaded_size;
    };
    const fetch_case cases[] = {
        {w->bt_after_from_photoshop, "Loading reference image from Photoshop", "image_after_data.png",
         [this] { return QSize(w->image_after.width(), w->image_after.height()); }},
        {w->bt_before_from_photoshop, "Loading image to match from Photoshop", "image_before_data.png",
         [this] { return QSize(w->image_before.width(), w->image_before.height()); }},
        {w->bt_preview_from_photoshop, "Loading preview image from Photoshop", "image_preview_data.png",
         [this] { return QSize(w->image_preview.width(), w->image_preview.height()); }},
    };
    // A leftover path, so that the check at the end shows the preview fetch clearing it and not
    // merely finding it empty.
    w->settings.setValue("settings_file_last_image", "/somewhere/old.png");
    for (const fetch_case& c : cases) {
        SCOPED_TRACE(c.copy.toStdString());
        simulated_photoshop photoshop;
        photoshop.set_state(simulated_photoshop::document(300, 200, {false}, {10, 200, 30}));
        modal_answer unexpected([](QMessageBox* box) { box->close(); });
        c.entry->click();
        EXPECT_EQ(w->waiting_overlay->text_bot(), c.text);
        QTRY_VERIFY_WITH_TIMEOUT(!photoshop_command_in_progress(), 60000);
        EXPECT_FALSE(*unexpected.seen);
        EXPECT_EQ(c.loaded_size(), QSize(300, 200));
        // The fetched picture is also kept as a file in the application's data folder. A missing
        // or unreadable file gives a null QImage of size 0 by 0, which fails the check.
        const QImage copy(w->app_data_dir + c.copy);
        EXPECT_EQ(copy.size(), QSize(300, 200));
    }
    // A picture from Photoshop has no file of its own, so the remembered paths must be empty; a
    // stale one would name a different picture.
    EXPECT_TRUE(w->image_after_file.isEmpty());
    EXPECT_TRUE(w->image_before_file.isEmpty());
    EXPECT_EQ(w->settings.value("settings_file_last_image").toString(), "");
    EXPECT_EQ(w->bt_image_preview->toolTip(), "");
}

TEST_F(main_window_header, settings_button_runs_the_dialog_and_the_language_question)
{
    auto* button = w->findChild<QAbstractButton*>("bt_settings");
    ASSERT_NE(button, nullptr);
    QSettings().setValue("lang", "en");
    // The second case closes the only main window, which would by default make the application
    // quit and end the event loops that the test still needs. The setting is application-wide, so
    // it is put back at the end.
    QApplication::setQuitOnLastWindowClosed(false);
    struct case_t
    {
        const char* answer;
        bool window_stays;
    };
    // Quit now has to come last, because it closes the window that the other case still uses. The
    // language is set back to English each time, since without a change no question would follow.
    for (const case_t c : {case_t{"Continue working", true}, case_t{"Quit now", false}}) {
        SCOPED_TRACE(c.answer);
        QSettings().setValue("lang", "en");
        QSettings().setValue("d50_fallback_profile", "adobe");
        // The dialog: German chosen and Ok; then the question after the change.
        modal_window_answer<dialog_settings> dialog_answer([](dialog_settings* dialog) {
            // The entry is found by its data, not by its visible text. If "de" were missing,
            // findData() would give -1 and clear the selection.
            dialog->combo_language->setCurrentIndex(dialog->combo_language->findData("de"));
            for (QPushButton* ok : dialog->findChildren<QPushButton*>())
                if (ok->text() == "Ok")
                    ok->click();
        });
        QString title;
        std::unique_ptr<modal_answer> question;
        // Runs once the event loop turns, which happens inside the dialog opened by the click
        // below. The question's answer is thus in place before the question appears. The captured
        // locals stay valid because the click returns only after both windows are done.
        QTimer::singleShot(0, [&] {
            question = std::make_unique<modal_answer>([&](QMessageBox* box) {
                title = box->windowTitle();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == c.answer)
                        b->click();
            });
        });
        button->click();
        EXPECT_TRUE(*dialog_answer.seen);
        // Stays null if the timer never ran, so it is checked before it is dereferenced.
        ASSERT_TRUE(question);
        EXPECT_TRUE(*question->seen);
        EXPECT_EQ(title, "Application language changed");
        EXPECT_EQ(QSettings().value("lang").toString(), "de");
        // "adobe", stored above, is fallback number 1. Both the window and its preview area must
        // take it over once the dialog is accepted.
        EXPECT_EQ(w->non_d50.fallback, 1);
        EXPECT_EQ(w->preview_area->non_d50.fallback, 1);
        EXPECT_TRUE(w->photoshop);
        // Quit now closes the window the normal way (which saves the working state); the loop goes on.
        EXPECT_EQ(w->isVisible(), c.window_stays);
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
        // 7 is the test's own exit code. Had closing the window quit the application, the loop
        // would have ended with another code.
        EXPECT_EQ(loop.exec(), 7);
    }
    QApplication::setQuitOnLastWindowClosed(true);
}

TEST_F(main_window_header, about_box_shows_the_shortcut_help)
{
    auto* info = w->findChild<QAbstractButton*>("bt_info");
    ASSERT_NE(info, nullptr);
    QString help;
    // Starts as false, so the check below also fails when the help field is not found.
    bool read_only = false;
    modal_window_answer<lv::dialog_about> answer([&](lv::dialog_about* about) {
        if (auto* text = about->findChild<lv::textedit*>("shortcut_help")) {
            // Copied while the box is open, as its widgets may be gone after it closes.
            help = text->toPlainText();
            read_only = text->isReadOnly();
        }
        about->close();
    });
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_TRUE(*answer.seen);
    EXPECT_TRUE(read_only);
    EXPECT_TRUE(help.startsWith("Shortcuts:")) << help.toStdString();
    for (const char* row : {"Ctrl+C:", "Ctrl+V:", "Ctrl+O:", "Ctrl+A:", "Ctrl+D:", "Ctrl+S:", "Ctrl+0:", "Alt+0:",
                            "Alt+I:", "Left arrow key:", "Holding the ALT key"})
        EXPECT_TRUE(help.contains(row)) << row;
    // "CtXrl" marks a key that is Control on every platform; the X has to be gone before the user
    // sees the text.
    EXPECT_FALSE(help.contains("CtXrl"));

    // Qt's control modifier is the Command key only on macOS.
    const QString keys = "Ctrl+X Strg+X CtXrl+Y StXrg+Y";
#ifdef Q_OS_MACOS
    // Plain "Ctrl" and the German "Strg" both become Cmd, while the two X spellings become Ctrl.
    EXPECT_EQ(MainWindow::shortcut_help_for_platform(keys), "Cmd+X Cmd+X Ctrl+Y Ctrl+Y");
#else
    // Elsewhere plain "Ctrl" and "Strg" stay as written, and both X spellings still become Ctrl.
    EXPECT_EQ(MainWindow::shortcut_help_for_platform(keys), "Ctrl+X Strg+X Ctrl+Y Ctrl+Y");
    EXPECT_FALSE(help.contains("Cmd"));
#endif
}

} // namespace

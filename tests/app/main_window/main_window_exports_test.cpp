#include "main_window/main_window.h"

#include "lut_files/lut_cube.h"
#include "targets/chart_template_file.h"

#include "app/lut_files/lut_file_test_support.h"

#include "lv/lut/lut_rgba_variable.h"
#include "lv/widgets/button_custom.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>

namespace {

// Answers the modal windows that open, one handler per window in order, from the event loop.
class modal_script
{
public:
    explicit modal_script(std::deque<std::function<void(QWidget*)>> handlers) : handlers_(std::move(handlers))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    ~modal_script() { EXPECT_TRUE(handlers_.empty()) << handlers_.size() << " expected windows did not open"; }

    // Spins the event loop until every expected window came (a failure box comes after the action).
    bool all_came() const
    {
        return QTest::qWaitFor([this] { return handlers_.empty(); }, 5000);
    }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_ || !modal->isVisible())
            return;
        last_ = modal;
        if (handlers_.empty()) {
            ADD_FAILURE() << "unexpected window " << modal->windowTitle().toStdString();
            modal->close();
            return;
        }
        auto handler = std::move(handlers_.front());
        handlers_.pop_front();
        handler(modal);
    }

    std::deque<std::function<void(QWidget*)>> handlers_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// A handler that checks a message box's title (and text, when given) and clicks Ok.
std::function<void(QWidget*)> message(const QString& title, const QString& text = QString())
{
    return [title, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << "not a message box: " << w->metaObject()->className();
        EXPECT_EQ(box->windowTitle(), title);
        if (!text.isNull()) {
            EXPECT_EQ(box->text(), text);
        }
        box->done(QMessageBox::Ok);
    };
}

// A handler that checks the save dialog's caption, filters and proposed name, then picks `file`.
std::function<void(QWidget*)> save_dialog(const QString& caption, const QStringList& filters, const QString& proposed,
                                          const QString& file)
{
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr) << "not a file dialog: " << w->metaObject()->className();
        EXPECT_EQ(dialog->windowTitle(), caption);
        EXPECT_EQ(dialog->nameFilters(), filters);
        // The name as proposed; the files the dialog would return carry the selected filter's suffix already.
        const auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), proposed);
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which checks the name
    };
}

struct exports_test : testing::Test
{
    QTemporaryDir dir;
    MainWindow window{nullptr};

    void SetUp() override
    {
        QSettings().clear();
        window.bt_eye_log_conversion->setChecked(true);
        window.bt_eye_target_matching->setChecked(true);
        window.last_lut_export_path = dir.path();
        // The image panels own the path fields; without them the window gets bare ones.
        if (!window.lineedit_before_file)
            window.lineedit_before_file = new lv::lineedit(&window);
        if (!window.lineedit_after_file)
            window.lineedit_after_file = new lv::lineedit(&window);
    }
    QString stored(const char* key) { return QSettings().value(key).toString(); }
};

const QString caption_color_match = "Export LUT without general color modifications as";
const QString hidden_text = "The effect of the Log Conversion or Target Matching area is currently hidden (eye "
                            "icon).\nThe exported LUT ignores this and is exported with the effect on.";

TEST_F(exports_test, first_export_proposes_the_pictures_folder_and_cube)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QDir().mkpath(pictures);
    EXPECT_EQ(window.stored_lut_export_path(), pictures + "/");
    window.last_lut_export_path = window.stored_lut_export_path();
    window.lineedit_before_file->setText("/photos/day.one.tif");
    window.lineedit_after_file->setText("/photos/reference.png");
    {
        // Typed with an upper-case suffix: written as .cube all the same, remembered as "cube".
        modal_script script(
            {save_dialog(caption_color_match, {"Cube (*.cube)", "3DL (*.3dl)", "ICC (*.icc)", "MGA (*.mga)"},
                         "day_reference", dir.filePath("grade.CUBE"))});
        window.save_lut_without_general(false);
    }
    lv::lut_rgba_variable lut(2);
    read_cube_lut(lut, dir.filePath("grade.CUBE"));
    EXPECT_EQ(lut.edge_length(), 32u);
    EXPECT_EQ(stored("last_lut_export_type"), "cube");
    EXPECT_EQ(stored("last_lut_export_path"), dir.path());
    EXPECT_EQ(window.last_lut_export_path, dir.path());
}

TEST_F(exports_test, remembered_type_comes_first_and_quick_form_reuses_it)
{
    {
        modal_script script(
            {save_dialog(caption_color_match, {"Cube (*.cube)", "3DL (*.3dl)", "ICC (*.icc)", "MGA (*.mga)"}, "_",
                         dir.filePath("a.mga"))});
        window.save_lut_without_general(false);
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("a.mga")));
    EXPECT_EQ(stored("last_lut_export_type"), "mga");
    {
        modal_script script(
            {save_dialog("Export LUT with general color modifications as",
                         {"MGA (*.mga)", "3DL (*.3dl)", "Cube (*.cube)", "ICC (*.icc)"}, "_", dir.filePath("b.3dl"))});
        window.save_lut_with_everything(false);
    }
    EXPECT_EQ(stored("last_lut_export_type"), "3dl");

    // Quick: no dialog, the default name plus the remembered type in the remembered folder.
    window.save_lut_with_everything(true);
    EXPECT_TRUE(QFile::exists(dir.filePath("_.3dl")));
    window.lineedit_before_file->setText("/x/Before.final.tif");
    window.lineedit_after_file->setText("/y/After.png");
    window.save_lut_without_general(true);
    EXPECT_TRUE(QFile::exists(dir.filePath("Before_After.3dl")));
}

TEST_F(exports_test, failures_show_the_critical_box_and_remember_nothing)
{
    QSettings().setValue("last_lut_export_type", "cube");
    {
        // A name typed without a suffix gets the filter's (below); a suffix of no LUT type is refused.
        modal_script script(
            {save_dialog(caption_color_match, {"Cube (*.cube)", "3DL (*.3dl)", "ICC (*.icc)", "MGA (*.mga)"}, "_",
                         dir.filePath("grade.txt")),
             message("Could not export Lut", "Could not export \"" + dir.filePath("grade.txt") +
                                                 "\" as LUT of type txt. You may not have permission to write to "
                                                 "that directory.")});
        window.save_lut_without_general(false);
        EXPECT_TRUE(script.all_came());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("grade.txt")));

    window.last_lut_export_path = dir.filePath("missing");
    {
        modal_script script({message("Could not export filter as Lut",
                                     "Could not export \"" + dir.filePath("missing") + QDir::separator() +
                                         "_.cube\" as LUT of type cube. You may not have permission to write to "
                                         "that directory.")});
        window.save_lut_with_everything(true);
        EXPECT_TRUE(script.all_came());
    }
    EXPECT_EQ(stored("last_lut_export_path"), QString());
    EXPECT_EQ(stored("last_lut_export_type"), "cube");
}

// What a user does in the save dialog: switches the type `steps` entries down the list, keeps the proposed name
// and presses Save.
std::function<void(QWidget*)> save_proposed_name(int steps)
{
    return [steps](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr) << "not a file dialog: " << w->metaObject()->className();
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_TRUE(types && buttons);
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    };
}

TEST_F(exports_test, proposed_name_is_written_with_the_selected_filters_suffix)
{
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    window.lineedit_before_file->setText("/photos/tomatch.tif");
    window.lineedit_after_file->setText("/photos/reference.png");
    {
        modal_script script({save_proposed_name(0)});
        window.save_lut_without_general(false);
    }
    const QString cube = dir.filePath("tomatch_reference.cube");
    ASSERT_TRUE(QFile::exists(cube));
    EXPECT_EQ(stored("last_lut_export_type"), "cube");
    const auto colour = ocio_evaluate(cube, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(colour.has_value());

    // Cube is listed first now; 3DL is the next entry.
    {
        modal_script script({save_proposed_name(1)});
        window.save_lut_without_general(false);
    }
    const QString three_dl = dir.filePath("tomatch_reference.3dl");
    ASSERT_TRUE(QFile::exists(three_dl));
    EXPECT_EQ(stored("last_lut_export_type"), "3dl");
    EXPECT_TRUE(ocio_evaluate(three_dl, 0.5f, 0.5f, 0.5f).has_value());
}

// After a fresh installation the remembered folder is the standard pictures folder, which need not exist: the quick
// export makes it and writes there.
TEST_F(exports_test, quick_export_makes_the_missing_pictures_folder)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QDir(pictures).removeRecursively();
    window.last_lut_export_path = window.stored_lut_export_path();
    ASSERT_TRUE(window.last_lut_export_path.endsWith("/"));
    {
        modal_script script({});
        window.save_lut_without_general(true);
    }
    EXPECT_TRUE(QFile::exists(pictures + "/_.cube"));
    EXPECT_EQ(window.last_lut_export_path, pictures);
    EXPECT_EQ(stored("last_lut_export_type"), "cube");
}

TEST_F(exports_test, hidden_effects_are_announced)
{
    struct case_t
    {
        bool log_shown, match_shown;
        bool combined;
        QString title; // null: no box
    };
    const case_t cases[] = {
        {true, true, false, QString()},
        {true, true, true, QString()},
        {false, true, false, "Hidden Effects are Ignored"},
        {true, false, false, "Hidden Effects are Ignored"},
        {false, false, true, "Hidden Effects are not Ignored"},
    };
    QSettings().setValue("last_lut_export_type", "cube");
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        window.bt_eye_log_conversion->setChecked(c.log_shown);
        window.bt_eye_target_matching->setChecked(c.match_shown);
        QFile::remove(dir.filePath("_.cube"));
        {
            std::deque<std::function<void(QWidget*)>> expected;
            if (!c.title.isNull())
                expected.push_back(message(c.title, c.combined ? QString() : hidden_text));
            modal_script script(std::move(expected));
            if (c.combined)
                window.save_lut_with_everything(true);
            else
                window.save_lut_without_general(true);
        }
        EXPECT_TRUE(QFile::exists(dir.filePath("_.cube")));
    }
}

TEST_F(exports_test, log_conversion_export_as_icc)
{
    {
        modal_script script({save_dialog("Export as", {"Cube (*.cube)", "3DL (*.3dl)", "ICC (*.icc)", "MGA (*.mga)"},
                                         "general color manipulations", dir.filePath("log.icc"))});
        window.save_log_lut();
    }
    cmsHPROFILE profile = cmsOpenProfileFromFile(dir.filePath("log.icc").toUtf8().constData(), "r");
    ASSERT_NE(profile, nullptr);
    char description[64] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    cmsCloseProfile(profile);
    EXPECT_STREQ(description, "general color manipulations");
    EXPECT_EQ(stored("last_lut_export_type"), "icc");
}

TEST_F(exports_test, cancelled_dialog_does_nothing)
{
    {
        modal_script script({[](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }});
        window.save_log_lut();
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(stored("last_lut_export_type"), QString());
}

// The Log Conversion LUT is the identity until the view first renders and then the table the neutral panel builds, a
// hair off the identity: a Color Chart export reads the same levels through either, in the colour stage (the chart
// samples) and in the grey-axis stage (the neutral points). Exports the match of the chart `place_chart` sets up
// before and after the first render; the two must be the same bytes.
void expect_the_same_chart_export_before_and_after_the_first_render(exports_test& test,
                                                                    const std::function<void()>& place_chart)
{
    MainWindow& window = test.window;
    QImage to_match(96, 64, QImage::Format_RGB32), reference(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const int r = x * 255 / 95, g = y * 4, b = (x * y) % 256;
            to_match.setPixel(x, y, qRgb(r, g, b));
            reference.setPixel(x, y, qRgb(std::min(255, r + 30), g * 9 / 10, std::max(0, b - 20)));
        }
    QTemporaryDir images;
    ASSERT_TRUE(to_match.save(images.filePath("to_match.png")));
    ASSERT_TRUE(reference.save(images.filePath("reference.png")));
    window.do_load_before_image(images.filePath("to_match.png"), false);
    window.do_load_after_image(images.filePath("reference.png"), false);
    const lv::lut_rgba_variable log_before_render = window.lut_general;
    const auto log_table_rebuilt = [&] {
        for (std::size_t n = 0; n < window.lut_general.entry_count(); ++n)
            if (window.lut_general.entries()[n].red != log_before_render.entries()[n].red)
                return true;
        return false;
    };
    place_chart();
    ASSERT_EQ(window.mode, 1);
    ASSERT_FALSE(log_table_rebuilt()) << "the chart's set-up rendered the view";
    QSettings().setValue("last_lut_export_type", "cube");
    const QString file = test.dir.filePath("to_match_reference.cube");
    auto export_bytes = [&] {
        QFile::remove(file);
        modal_script script({});
        EXPECT_TRUE(window.save_lut_without_general(true));
        QFile written(file);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        return written.readAll();
    };
    const QByteArray before_render = export_bytes();

    window.bt_image_before->setChecked(true);
    window.update_image();
    // The render did rebuild the table, and it differs from the identity the window started with.
    ASSERT_TRUE(log_table_rebuilt());
    const QByteArray after_render = export_bytes();

    ASSERT_FALSE(before_render.isEmpty());
    EXPECT_EQ(before_render, after_render);
    // Not the identity: the chart points did move colours.
    lv::lut_rgba_variable identity(window.lut_before_after.edge_length(), false);
    identity.set_identity(255.0f);
    float moved = 0.0f;
    for (std::size_t n = 0; n < identity.entry_count(); ++n)
        moved = std::max(moved, std::abs(window.lut_before_after.entries()[n].red - identity.entries()[n].red));
    EXPECT_GT(moved, 10.0f);
}

TEST_F(exports_test, color_chart_export_is_the_same_before_and_after_the_first_render)
{
    // Twelve colour points, none neutral.
    expect_the_same_chart_export_before_and_after_the_first_render(*this, [this] {
        window.color_chart_points.resize(12);
        for (std::size_t n = 0; n < 12; ++n) {
            window.color_chart_points[n].x = 0.1f + 0.25f * static_cast<float>(n % 4);
            window.color_chart_points[n].y = 0.2f + 0.3f * static_cast<float>(n / 4);
        }
        window.choose_color_chart_mode();
    });
}

TEST_F(exports_test, colorchecker_export_is_the_same_before_and_after_the_first_render)
{
    // The built-in ColorChecker template: its grey row is six neutral points, which Match Grey Axis reads.
    const color_chart_template chart =
        read_chart_template_file(QStringLiteral(":/color_charts/Calibrite X-Rite ColorChecker Classic.cct"));
    ASSERT_EQ(chart.points.size(), 24u);
    ASSERT_EQ(std::count_if(chart.points.begin(), chart.points.end(),
                            [](const color_chart_point_new& p) { return p.white_balance; }),
              6);
    ASSERT_TRUE(window.cb_white_balance && window.cb_white_balance->isChecked());
    expect_the_same_chart_export_before_and_after_the_first_render(*this,
                                                                   [&] { window.color_chart_template_apply(chart); });
}

} // namespace

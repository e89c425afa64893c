#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "app/photoshop/photoshop_test_support.h"
#include "lv/foundation/exception.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/shell/application_log.h"
#include "lv/views/histogram.h"
#include "lv/views/widget_image_area.h"
#include "main_window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

namespace {

struct box
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Closes every message box that comes while it lives and keeps what each said.
class boxes_seen
{
public:
    boxes_seen()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (shown == nullptr || !shown->isVisible())
                return;
            list.push_back({shown->icon(), shown->windowTitle(), shown->text()});
            shown->done(QMessageBox::Ok);
        });
        timer_.start(5);
    }
    std::vector<box> list;

private:
    QTimer timer_;
};

class main_window_errors : public testing::Test
{
protected:
    void SetUp() override
    {
        register_color_point_meta_types();
        QSettings().setValue("settings_reopen", false);
        window = shown_main_window();
        ASSERT_TRUE(window);
    }
    void TearDown() override { window.reset(); }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Every road a failure takes ends in the one report: a box after the event that caused it (none while it runs),
// exactly one, with the failure's own words, and one line in the log.
TEST_F(main_window_errors, every_failure_road_shows_one_box_after_the_event_and_logs_once)
{
    const QString damaged = dir.filePath("damaged.jpg");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xFF\xD8\xFF\xE0 this is not really a JPEG", 30));
    }
    const auto thrown = [this](std::function<void()> action) {
        try {
            action();
        } catch (...) {
            window->report_later(std::current_exception());
        }
    };
    struct road
    {
        const char* name;
        std::function<void()> cause;
        QMessageBox::Icon icon;
        QString title;
        QString text_part;
    };
    const road roads[] = {
        {"a toolkit check in an event", [&] { thrown([] { LV_ASSERT(1 + 1 == 3); }); }, QMessageBox::Critical,
         "The action failed", "assert \"1 + 1 == 3\" failed at "},
        {"invalid data in an event", [&] { thrown([] { throw lv::exception("Unsupported bit depth: 12"); }); },
         QMessageBox::Critical, "The action failed", "The action could not be completed.\n\nUnsupported bit depth: 12"},
        {"out of memory in an event", [&] { thrown([] { throw std::bad_alloc(); }); }, QMessageBox::Critical,
         "Not enough memory", "There is not enough memory to complete this action."},
        {"a damaged To Match file", [&] { window->do_load_before_image(damaged, false); }, QMessageBox::Critical,
         "Could not load image", "could not be read as an image."},
        {"out of memory while rendering", [&] { window->report_out_of_memory(); }, QMessageBox::Critical,
         "Not enough memory", "There is not enough memory to complete this action."},
        {"a damaged Preview file", [&] { window->preview_area->load_image(damaged); }, QMessageBox::Warning,
         "Could not load image", "could not be read as an image."},
        {"a paint that throws",
         [&] {
             window->histogram_widget->paint_callback = [](QPainter&, QRect) { throw lv::exception("No histogram"); };
             window->histogram_widget->repaint();
         },
         QMessageBox::Critical, "The action failed", "No histogram"},
    };
    for (const road& r : roads) {
        SCOPED_TRACE(r.name);
        testing::internal::CaptureStderr();
        boxes_seen boxes;
        r.cause();
        EXPECT_TRUE(boxes.list.empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        QTest::qWait(300);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.list.size(), 1u);
        EXPECT_EQ(boxes.list[0].icon, r.icon);
        EXPECT_EQ(boxes.list[0].title, r.title);
        EXPECT_TRUE(boxes.list[0].text.contains(r.text_part)) << boxes.list[0].text.toStdString();
        EXPECT_EQ(count_of(log, r.title.toStdString()), 1u) << log;
        window->histogram_widget->paint_callback = nullptr;
    }
    EXPECT_TRUE(window->isVisible());
}

// A failure that comes again while its box waits or shows (a paint repeated) stands for one box; two different
// failures are both shown, one after the other.
TEST_F(main_window_errors, a_burst_is_one_box_and_distinct_failures_each_get_theirs)
{
    boxes_seen boxes;
    for (int i = 0; i < 5; ++i)
        window->report_out_of_memory();
    window->report({lv::failure::level::warning, "Image truncated or damaged", "The file was not read whole."});
    window->report_out_of_memory();
    QTest::qWait(300);
    ASSERT_EQ(boxes.list.size(), 2u);
    EXPECT_EQ(boxes.list[0].title, "Not enough memory");
    EXPECT_EQ(boxes.list[1].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.list[1].title, "Image truncated or damaged");
}

// A Photoshop transfer that cannot reach Photoshop reaches the user through the report, once.
TEST_F(main_window_errors, a_photoshop_transfer_without_photoshop_is_reported_once)
{
    script_host_scope scope{QString()};
    boxes_seen boxes;
    window->bt_after_from_photoshop->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !photoshop_command_in_progress(); }, 60000));
    QTest::qWait(300);
    ASSERT_EQ(boxes.list.size(), 1u);
    EXPECT_EQ(boxes.list[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.list[0].title, "Loading from Adobe Photoshop failed");
    EXPECT_TRUE(boxes.list[0].text.startsWith("Failed to load an image/layer from Adobe Photoshop."));
}

// A paint that fails fails again at every repaint, the one after its box closed included: one box stands for the
// run, and only a paint that succeeds in between lets the next failure be shown again.
TEST_F(main_window_errors, a_paint_failing_at_every_repaint_shows_one_box_until_it_paints_again)
{
    boxes_seen boxes;
    lv::histogram* histogram = window->histogram_widget;
    const auto failing = [](QPainter&, QRect) { throw lv::exception("No histogram"); };
    histogram->paint_callback = failing;
    for (int i = 0; i < 4; ++i) {
        histogram->repaint();
        // Long enough for the box to come and be closed before the next repaint.
        QTest::qWait(100);
    }
    ASSERT_EQ(boxes.list.size(), 1u);
    EXPECT_TRUE(boxes.list[0].text.contains("No histogram"));

    histogram->paint_callback = nullptr;
    histogram->repaint();
    histogram->paint_callback = failing;
    histogram->repaint();
    histogram->repaint();
    QTest::qWait(300);
    EXPECT_EQ(boxes.list.size(), 2u);
    histogram->paint_callback = nullptr;
}

// The log's failures come over the window as long as it lives, shown after the event; once it is gone they go where
// they went before it (the start-up box).
TEST(main_window_errors_log, the_logs_failures_go_to_the_window_and_after_it_to_the_earlier_sink)
{
    register_color_point_meta_types();
    QSettings().setValue("settings_reopen", false);
    QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).removeRecursively();
    lv::application_log::init(qApp);
    std::unique_ptr<lv::application_log> log(lv::application_log::instance());
    std::vector<lv::failure> before;
    log->report = [&before](const lv::failure& failure) { before.push_back(failure); };
    const auto save = [&log] {
        for (QPushButton* button : log->window()->findChildren<QPushButton*>())
            if (button->text() == "Save to disk")
                button->click();
    };
    {
        std::unique_ptr<MainWindow> window = shown_main_window();
        ASSERT_TRUE(window);
        boxes_seen boxes;
        save();
        EXPECT_TRUE(boxes.list.empty());
        QTest::qWait(300);
        ASSERT_EQ(boxes.list.size(), 1u);
        EXPECT_EQ(boxes.list[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.list[0].title, "Failed to save application logs");
        EXPECT_TRUE(before.empty());
    }
    save();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].title, "Failed to save application logs");
}

#include "lv/views/paint_failure.h"

#include "lv/foundation/exception.h"
#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/histogram.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// What each view handed up, by the text of what was thrown.
struct sink_record
{
    std::vector<std::string> texts;
    lv::exception_sink sink()
    {
        return [this](std::exception_ptr thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::bad_alloc&) {
                texts.push_back("<memory>");
            } catch (const std::exception& e) {
                texts.push_back(e.what());
            }
        };
    }
};

} // namespace

// A paint hook that throws ends that paint, not the program: the view paints its plain background, hands what was
// thrown to its owner and logs nothing itself. A hook that fails at every repaint is handed up once, until a paint
// succeeds again.
TEST(paint_failure, each_view_hands_a_run_of_failed_paints_up_once_and_paints_its_background)
{
    QImage image(600, 400, QImage::Format_ARGB32);
    image.fill(0xFFFF0000);
    lv::view_widget widget(nullptr, false);
    widget.resize(300, 200);
    widget.set_image(&image, true);
    widget.show();
    lv::navigator_zoom_widget_2 navigator(&widget, nullptr);
    navigator.resize(260, 180);
    lv::histogram histogram(nullptr);
    histogram.resize(298, 70);

    struct view_case
    {
        const char* name;
        QWidget* surface;
        std::function<void(lv::exception_sink)> arm;
        std::function<void()> disarm;
        QRgb background; // 0: covered by the view's children
    };
    lv::graphics_view* view = widget.view;
    lv::graphics_view_navigation* navigation = navigator.navigation_view;
    const view_case cases[] = {
        {"graphics view", view->viewport(),
         [view](lv::exception_sink sink) {
             view->paint_failed = std::move(sink);
             view->paint_after_callback = [](QPainter&) { throw lv::exception("overlay failed"); };
         },
         [view] { view->paint_after_callback = nullptr; }, 0xFF000000u},
        {"navigation", navigation->viewport(),
         [view, navigation](lv::exception_sink sink) {
             navigation->paint_failed = std::move(sink);
             view->background_rect_callback = []() -> QRectF { throw lv::exception("no background"); };
         },
         [view] { view->background_rect_callback = nullptr; }, 0xFF000000u},
        {"navigator", &navigator,
         [&navigator](lv::exception_sink sink) {
             navigator.paint_failed = std::move(sink);
             navigator.paint_callback = [](QPainter&) { throw std::bad_alloc(); };
         },
         [&navigator] { navigator.paint_callback = nullptr; }, 0u},
        {"histogram", &histogram,
         [&histogram](lv::exception_sink sink) {
             histogram.paint_failed = std::move(sink);
             histogram.paint_callback = [](QPainter&, QRect) { throw lv::exception("no curves"); };
         },
         [&histogram] { histogram.paint_callback = nullptr; }, qRgb(36, 36, 36)},
    };
    const char* expected[] = {"overlay failed", "no background", "<memory>", "no curves"};
    // The sinks outlive the loop: a view keeps its sink after its case.
    sink_record records[4];
    int i = 0;
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.name);
        sink_record& record = records[i];
        c.arm(record.sink());
        testing::internal::CaptureStderr();
        QImage shot;
        for (int repaint = 0; repaint < 3; ++repaint)
            EXPECT_NO_THROW(shot = c.surface->grab().toImage());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(record.texts.size(), 1u);
        EXPECT_EQ(record.texts[0], expected[i]);
        if (c.background != 0) {
            EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2), c.background);
        }
        // A whole paint ends the run: the next failure is handed up again.
        c.disarm();
        c.surface->grab();
        EXPECT_EQ(record.texts.size(), 1u);
        c.arm(record.sink());
        c.surface->grab();
        c.surface->grab();
        EXPECT_EQ(record.texts.size(), 2u);
        c.disarm();
        ++i;
    }
}

// Without an owner's sink the failure still leaves a trace: one line in the log.
TEST(paint_failure, without_a_sink_the_failure_is_logged)
{
    lv::histogram histogram(nullptr);
    histogram.resize(298, 70);
    histogram.paint_callback = [](QPainter&, QRect) { throw lv::exception("no curves"); };
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(histogram.grab());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Painting failed: no curves\n");
}

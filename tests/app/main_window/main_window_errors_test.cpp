#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/toolkit_assert.h"
#include "main_window_test_support.h"
#include "modal_answer.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

// Whatever a user action throws ends the action with the dark message box; the window goes on.
TEST(main_window_errors, a_failing_action_reports_and_the_window_goes_on)
{
    register_color_point_meta_types();
    QSettings().clear();
    QSettings().setValue("settings_reopen", false);
    std::unique_ptr<MainWindow> window = shown_main_window();
    ASSERT_TRUE(window);

    struct failure_case
    {
        const char* name;
        std::function<void()> action;
        QString title;
        QString text_part;
    };
    const failure_case cases[] = {
        {"toolkit check", [] { LV_ASSERT(1 + 1 == 3); }, "The action failed", "assert \"1 + 1 == 3\" failed at "},
        {"invalid data", [] { throw lv::exception("Unsupported bit depth: 12"); }, "The action failed",
         "Unsupported bit depth: 12"},
        {"out of memory", [] { throw std::bad_alloc(); }, "Not enough memory", "not enough memory"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto title = std::make_shared<QString>();
        auto text = std::make_shared<QString>();
        modal_answer answer([title, text](QMessageBox* box) {
            *title = box->windowTitle();
            *text = box->text();
            box->close();
        });
        EXPECT_FALSE(window->run_user_action(c.action));
        EXPECT_TRUE(*answer.seen);
        EXPECT_EQ(*title, c.title);
        EXPECT_TRUE(text->contains(c.text_part)) << text->toStdString();
    }
    bool ran = false;
    EXPECT_TRUE(window->run_user_action([&ran] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(window->isVisible());
}

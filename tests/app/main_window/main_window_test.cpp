#include "main_window/main_window.h"

#include <gtest/gtest.h>

TEST(main_window, constructor_sets_and_destructor_clears_instance)
{
    {
        MainWindow window(nullptr);
        EXPECT_EQ(MainWindow::instance_, &window);
    }
    EXPECT_EQ(MainWindow::instance_, nullptr);
}

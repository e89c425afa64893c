#pragma once

#include "main_window/main_window.h"

#include <QTest>

#include <memory>

// A main window at the size the tests use, shown; null when the window system never exposed it.
inline std::unique_ptr<MainWindow> shown_main_window()
{
    auto window = std::make_unique<MainWindow>(nullptr);
    window->resize(1300, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

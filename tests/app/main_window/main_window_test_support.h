#pragma once

#include "main_window/main_window.h"

#include <QColorSpace>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

// A w x h image file of one colour (its suffix gives the format), with an Adobe RGB profile embedded when asked; the
// path.
inline QString write_image(const QString& path, int w, int h, QRgb colour, bool adobe = false)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    if (adobe)
        image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

// How often the word stands in the text (a log, a captured stream).
inline std::size_t count_of(const std::string& text, const std::string& word)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// A main window at the size the tests use, shown, with its session restore finished (its timers would otherwise fire
// inside whatever the test waits for next); null when the window system never exposed it.
inline std::unique_ptr<MainWindow> shown_main_window()
{
    auto window = std::make_unique<MainWindow>(nullptr);
    window->resize(1300, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    if (!QTest::qWaitFor([&window] { return !window->holds_restore_flag; }, 10000))
        return nullptr;
    // After the flag, the restore's render and second fit follow on two timers of 50 ms.
    QTest::qWait(250);
    return window;
}

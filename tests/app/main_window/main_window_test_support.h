#pragma once

#include "main_window/main_window.h"

#include "lv/views/navigator_zoom_widget_2.h"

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
// inside whatever the test waits for next); null when the window system never exposed it or the restore never ended.
// The restore removes its flag and fits the view, renders 50 ms later and fits again 50 ms after that; a busy machine
// takes seconds for each render, so the wait is for the second fit and the render it asks for, not for a time.
inline std::unique_ptr<MainWindow> shown_main_window()
{
    auto window = std::make_unique<MainWindow>(nullptr);
    // The settings loader has started the restore (its flag goes once the event loop runs).
    const bool restoring = window->holds_restore_flag;
    int restore_fits = 0;
    const QMetaObject::Connection fits = QObject::connect(window->navigator, &lv::navigator_zoom_widget_2::view_changed,
                                                          window.get(), [&restore_fits, shown = window.get()] {
                                                              if (!shown->holds_restore_flag)
                                                                  ++restore_fits;
                                                          });
    window->resize(1300, 800);
    window->show();
    const bool ready = QTest::qWaitForWindowExposed(window.get()) &&
                       (!restoring || QTest::qWaitFor([&restore_fits] { return restore_fits >= 2; }, 120000)) &&
                       QTest::qWaitFor([&window] { return !window->view_dirty; }, 120000);
    QObject::disconnect(fits);
    if (!ready)
        return nullptr;
    return window;
}

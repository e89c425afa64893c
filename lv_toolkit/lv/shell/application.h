#pragma once

#include "lv/foundation/failure.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <exception>
#include <iostream>
#include <utility>

namespace lv {

// The application object: hands every event that reaches it to the main window as well, while that
// window is shown. It is the last net for failures: anything thrown while an event is handled ends that event, not
// the program, and goes to the main window's report (report_later), which shows it once the event is over.
template <typename W> class application : public QApplication
{
public:
    application(int& argc, char** argv) : QApplication(argc, argv) {}
    ~application() override = default;

    // The window deletes itself when closed; the guard becomes null with it.
    void set_main_window(W* window) { main_window_ = window; }
    W* main_window() const { return main_window_.data(); }

    bool event(QEvent* event) override
    {
        const bool handled = QApplication::event(event);
        if (main_window_ != nullptr && main_window_->isVisible())
            return main_window_->event(event);
        return handled;
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            // The report logs it; without a window (start-up, shut-down) the log is all there is.
            if (main_window_ != nullptr)
                main_window_->report_later(std::current_exception());
            else
                std::cerr << "An event failed: " << log_text(std::current_exception()) << std::endl;
        }
        return false;
    }

private:
    QPointer<W> main_window_;
};

// Creates the main window without a parent (and with what the owner hands it) and makes it known to the
// application object.
template <typename W> class main_window_factory
{
public:
    explicit main_window_factory(application<W>& app) : app_(app) {}

    template <typename... Args> W* operator()(Args&&... args) const
    {
        auto* window = new W(nullptr, std::forward<Args>(args)...);
        app_.set_main_window(window);
        return window;
    }

private:
    application<W>& app_;
};

} // namespace lv

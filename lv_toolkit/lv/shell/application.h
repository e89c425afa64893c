#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QString>

#include <exception>
#include <iostream>
#include <new>

namespace lv {

// The application object: hands every event that reaches it to the main window as well, while that
// window is shown. Anything thrown while an event is handled ends that event, not the program: the main window
// reports it (report_later) once the event is over.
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
        } catch (const std::bad_alloc&) {
            report_failure(QString()); // an empty reason is reported as out of memory
        } catch (const std::exception& e) {
            report_failure(QString::fromLocal8Bit(e.what()).trimmed());
        }
        return false;
    }

private:
    void report_failure(const QString& reason)
    {
        std::cerr << "An event failed: " << (reason.isEmpty() ? "out of memory" : reason.toStdString()) << std::endl;
        if (main_window_ != nullptr)
            main_window_->report_later(reason);
    }

    QPointer<W> main_window_;
};

// Creates the main window without a parent and makes it known to the application object.
template <typename W> class main_window_factory
{
public:
    explicit main_window_factory(application<W>& app) : app_(app) {}

    W* operator()() const
    {
        auto* window = new W(nullptr);
        app_.set_main_window(window);
        return window;
    }

private:
    application<W>& app_;
};

} // namespace lv

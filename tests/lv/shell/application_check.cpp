// A program of its own (the test programs' shared main already owns the one QApplication): an event handler that
// throws reaches the main window's report and the program goes on.

#include "lv/shell/application.h"

#include "lv/foundation/toolkit_assert.h"

#include <QTimer>
#include <QWidget>

#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

namespace {

class probe_window : public QWidget
{
public:
    using QWidget::event; // the application object hands events on to its main window
    QStringList reports;
    void report_later(std::exception_ptr failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            reports << QStringLiteral("<memory>");
        } catch (const std::exception& e) {
            reports << QString::fromLocal8Bit(e.what());
        }
    }
};

class throwing_object : public QObject
{
public:
    int kind = 0;
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (kind == 0)
            LV_ASSERT(1 == 2);
        if (kind == 1)
            throw std::bad_alloc();
        throw std::runtime_error("no more");
    }
};

int failures = 0;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::cerr << "FAILED: " << what << std::endl;
        ++failures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    lv::application<probe_window> app(argc, argv);
    probe_window window;
    app.set_main_window(&window);
    throwing_object thrower;
    for (int kind = 0; kind < 3; ++kind) {
        thrower.kind = kind;
        QEvent event(QEvent::User);
        check(!QApplication::sendEvent(&thrower, &event), "a failed event counts as not handled");
    }
    // Posted events go through the event loop, which must survive them too.
    thrower.kind = 2;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    check(app.exec() == 0, "the event loop ends normally");

    check(window.reports.size() == 4, "every failure is reported");
    if (window.reports.size() == 4) {
        check(window.reports[0].startsWith("assert \"1 == 2\" failed at"), "the assertion's text is reported");
        check(window.reports[1] == "<memory>", "out of memory is reported as such");
        check(window.reports[2] == "no more" && window.reports[3] == "no more", "the exception's text is reported");
    }
    std::cout << (failures == 0 ? "1 passed, 0 failed" : "0 passed, 1 failed") << std::endl;
    return failures == 0 ? 0 : 1;
}

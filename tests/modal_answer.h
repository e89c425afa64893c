#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Answers the next modal message box from a timer, so that a test never waits for a person: once a
// QMessageBox is the active modal widget, `answer` gets it (and should close it). Watches for about
// five seconds at most and stops when the object goes out of scope; `seen` tells whether a box came.
class modal_answer
{
public:
    std::shared_ptr<bool> seen = std::make_shared<bool>(false);

    explicit modal_answer(std::function<void(QMessageBox*)> answer) : timer_(new QTimer)
    {
        auto tries = std::make_shared<int>(0);
        QTimer* timer = timer_;
        auto flag = seen;
        QObject::connect(timer, &QTimer::timeout, [timer, tries, flag, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
                timer->stop();
                *flag = true;
                answer(box);
            } else if (++*tries > 500) {
                timer->stop();
            }
        });
        timer->start(10);
    }
    ~modal_answer() { delete timer_; }

    // Runs the event loop until the box came: a window reports a failure after the event that caused it.
    bool came() const
    {
        return QTest::qWaitFor([flag = seen] { return *flag; }, 5000);
    }

    modal_answer(const modal_answer&) = delete;
    modal_answer& operator=(const modal_answer&) = delete;

private:
    QPointer<QTimer> timer_;
};

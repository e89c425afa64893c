#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Answers the next modal message box from a timer, so that a test never waits for a person: once a
// QMessageBox is the active modal widget, `answer` gets it (and should close it). Watches until a box came or the
// object goes out of scope, however long the work before the box takes on a busy machine; `seen` tells whether a box
// came.
class modal_answer
{
public:
    std::shared_ptr<bool> seen = std::make_shared<bool>(false);

    explicit modal_answer(std::function<void(QMessageBox*)> answer) : timer_(new QTimer)
    {
        QTimer* timer = timer_;
        auto flag = seen;
        QObject::connect(timer, &QTimer::timeout, [timer, flag, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
                timer->stop();
                *flag = true;
                answer(box);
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

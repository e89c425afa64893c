#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

// Answers the next modal message box from a timer, so that a test never waits for a person: once a
// QMessageBox is the active modal widget, `answer` gets it (and should close it). Gives up after
// about five seconds; `seen` tells whether a box came.
struct modal_answer
{
    std::shared_ptr<bool> seen = std::make_shared<bool>(false);

    explicit modal_answer(std::function<void(QMessageBox*)> answer)
    {
        auto timer = new QTimer;
        auto tries = std::make_shared<int>(0);
        auto flag = seen;
        QObject::connect(timer, &QTimer::timeout, [timer, tries, flag, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible()) {
                timer->stop();
                timer->deleteLater();
                *flag = true;
                answer(box);
            } else if (++*tries > 500) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }
};

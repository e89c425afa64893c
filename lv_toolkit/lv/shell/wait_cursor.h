#pragma once

#include <QApplication>
#include <QCursor>

namespace lv {

// Shows the wait cursor over the whole application for as long as it lives: a long load, save or render in the
// GUI thread gives no other sign of work. Guards nest; `release` gives the cursor back early, for instance before
// a message box.
class wait_cursor
{
public:
    wait_cursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~wait_cursor() { release(); }

    wait_cursor(const wait_cursor&) = delete;
    wait_cursor& operator=(const wait_cursor&) = delete;

    void release()
    {
        if (active_)
            QApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

} // namespace lv

#pragma once

#include <QString>

namespace lv {

// What the user waits for: the progress window names it.
enum class wait_activity
{
    loading,
    saving,
};

// What a thread does while it waits for another process (the image decoder, ExifTool) or another thread (the
// program's own JPEG decoder), installed for the thread with process_wait::install. A window's handler keeps the
// window answering and lets the user cancel; without one the waiting code waits its own way.
class process_wait_handler
{
public:
    virtual ~process_wait_handler() = default;

    // The outermost wait of the thread begins. subject names what the user waits for (a file); empty for a wait the
    // user did not ask for, which is not to be offered for cancelling.
    virtual void wait_begins(const QString& subject, wait_activity activity) = 0;
    // Lets the thread wait for at most milliseconds, less when something happens (an event, the other process's
    // end); false once the user has cancelled the wait.
    virtual bool wait_for(int milliseconds) = 0;
    // How far the work waited for has come, 0 to 1, as the work itself estimates it (the program's own JPEG decoder
    // does); reported now and then by one of the waits inside, until wait_progress_ends. Most waits report nothing.
    virtual void wait_progress(double fraction) = 0;
    // The wait that reported progress has ended: what the thread waits for next has told nothing of its own.
    virtual void wait_progress_ends() = 0;
    // The outermost wait has ended.
    virtual void wait_ends() = 0;
};

} // namespace lv

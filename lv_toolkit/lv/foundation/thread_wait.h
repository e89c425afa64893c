#pragma once

#include "lv/foundation/thread.h"

namespace lv {

// A thread whose destruction waits for its work to end on its own: it joins before the stop
// flag is set, so its work must finish by itself (the pool's worker loop ends through the
// pool's own stop flag).
class thread_wait : public thread
{
public:
    using thread::thread;
    virtual ~thread_wait();
};

} // namespace lv

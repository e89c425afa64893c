#include "lv/foundation/thread_wait.h"

namespace lv {

thread_wait::~thread_wait()
{
    // Wait for the work to end by itself before the base part sets the stop flag.
    join_unless_own_thread();
}

} // namespace lv

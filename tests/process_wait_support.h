#pragma once

#include "lv/foundation/process_wait.h"

// The thread's wait handler while it lives; the one before it afterwards.
struct installed_wait_handler
{
    lv::process_wait_handler* before;
    explicit installed_wait_handler(lv::process_wait_handler* handler) : before(lv::process_wait::install(handler)) {}
    ~installed_wait_handler() { lv::process_wait::install(before); }
    installed_wait_handler(const installed_wait_handler&) = delete;
    installed_wait_handler& operator=(const installed_wait_handler&) = delete;
};

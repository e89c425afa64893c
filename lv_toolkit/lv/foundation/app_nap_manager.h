#pragma once

#include <QString>

#include <memory>

namespace lv {

// Keeps the process from being throttled while long work runs, by holding at most one
// user-initiated and one background activity. Not thread-safe: use it from the thread that
// owns it. Destroying the manager does not end activities that are still running.
class app_nap_manager
{
public:
    app_nap_manager();
    ~app_nap_manager();
    app_nap_manager(const app_nap_manager&) = delete;
    app_nap_manager& operator=(const app_nap_manager&) = delete;

    void start_user(const QString& reason);
    void stop_user();
    void start_background(const QString& reason);
    void stop_background();

private:
    struct holder;
    std::unique_ptr<holder> holder_;
};

} // namespace lv

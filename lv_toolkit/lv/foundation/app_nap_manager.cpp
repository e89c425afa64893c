/*
 * Keeps one handle per kind of activity, and a shared start and stop pair reads a set handle as
 * "running".
 */
#include "lv/foundation/app_nap_manager.h"

#include "lv/foundation/process_activity.h"

namespace lv {

struct app_nap_manager::holder
{
    process_activity::handle user_activity;
    process_activity::handle background_activity;
};

namespace {

void start(process_activity::handle& field, uint64_t options, const QString& reason)
{
    // Starts are not counted: a second one keeps the first activity and its reason, and a single
    // stop ends it.
    if (!field)
        field = process_activity::begin(options, reason);
}

void stop(process_activity::handle& field)
{
    if (field) {
        process_activity::end(field);
        // Without the reset, a later start would be skipped and a second stop would end the same
        // handle again.
        field.reset();
    }
}

} // namespace

app_nap_manager::app_nap_manager() : holder_(std::make_unique<holder>()) {}

// Defaulted here because unique_ptr needs the complete holder to delete it.
app_nap_manager::~app_nap_manager() = default;

void app_nap_manager::start_user(const QString& reason)
{
    start(holder_->user_activity, process_activity::user_initiated_allowing_idle_system_sleep, reason);
}

void app_nap_manager::stop_user()
{
    stop(holder_->user_activity);
}

void app_nap_manager::start_background(const QString& reason)
{
    start(holder_->background_activity, process_activity::background, reason);
}

void app_nap_manager::stop_background()
{
    stop(holder_->background_activity);
}

} // namespace lv

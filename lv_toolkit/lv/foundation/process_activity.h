#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace lv {

// Stands in for the operating system's process activities (macOS App Nap). Linux does not
// throttle background processes this way, so an activity is only recorded while it is in
// force; the record lets callers see which activities are running.
namespace process_activity {

constexpr uint64_t user_initiated_allowing_idle_system_sleep = 0x00EFFFFF;
constexpr uint64_t background = 0xFF;

struct activity
{
    uint64_t options = 0;
    QString reason;
};

using handle = std::shared_ptr<const activity>;

handle begin(uint64_t options, const QString& reason);
void end(const handle& running);
std::vector<activity> running();

} // namespace process_activity
} // namespace lv

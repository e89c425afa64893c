/*
 * Keeps a process-wide list of running activities behind one mutex: begin adds a handle, end
 * removes it, and running returns copies that stay valid afterwards.
 */
#include "lv/foundation/process_activity.h"

#include <algorithm>
#include <mutex>

namespace lv::process_activity {

namespace {

std::mutex& record_mutex()
{
    static std::mutex m;
    return m;
}

std::vector<handle>& record()
{
    static std::vector<handle> r;
    return r;
}

} // namespace

handle begin(uint64_t options, const QString& reason)
{
    auto a = std::make_shared<const activity>(activity{options, reason});
    std::lock_guard<std::mutex> lock(record_mutex());
    record().push_back(a);
    return a;
}

void end(const handle& running)
{
    std::lock_guard<std::mutex> lock(record_mutex());
    auto& r = record();
    // Handles compare by pointer, so activities with equal content end separately, and ending one
    // twice does nothing.
    r.erase(std::remove(r.begin(), r.end(), running), r.end());
}

std::vector<activity> running()
{
    std::lock_guard<std::mutex> lock(record_mutex());
    std::vector<activity> out;
    for (const handle& h : record())
        out.push_back(*h);
    return out;
}

} // namespace lv::process_activity

/*
 * Loops over pread and pwrite, which take the offset as an argument, so the descriptor's own file
 * position is neither used nor moved.
 */
#include "lv/foundation/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace lv {

std::int64_t read_at(int descriptor, void* target, std::uint64_t count, std::uint64_t offset)
{
    auto* at = static_cast<unsigned char*>(target);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, at + done, std::size_t(count - done), off_t(offset + done));
        // Interrupted before a byte was moved: done is unchanged, so the same range is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += std::uint64_t(got);
    }
    return std::int64_t(done);
}

bool write_at(int descriptor, const void* data, std::uint64_t count, std::uint64_t offset)
{
    const auto* at = static_cast<const unsigned char*>(data);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(descriptor, at + done, std::size_t(count - done), off_t(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or the loop could turn for ever without progress.
        if (put <= 0)
            return false;
        done += std::uint64_t(put);
    }
    return true;
}

} // namespace lv

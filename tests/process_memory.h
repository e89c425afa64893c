#pragma once

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <cstddef>
#include <cstdint>

#ifdef __SANITIZE_ADDRESS__
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// The allocator interface of the sanitizers, for which GCC ships no header.
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_get_ownership(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                              void (*on_free)(const volatile void*));
}
#endif
#endif

// The memory the program holds, for the tests and benchmarks that measure it. Under the sanitizers it is the
// allocator's count of the heap bytes in use: AddressSanitizer keeps freed blocks in its quarantine, so resident
// memory does not show what was given back. Elsewhere it is resident memory (/proc/self/status).
class process_memory
{
public:
    // The bytes the program holds now; -1 when they cannot be read.
    static std::int64_t held_bytes()
    {
#ifdef __SANITIZE_ADDRESS__
        return std::int64_t(__sanitizer_get_current_allocated_bytes());
#else
        return status_bytes("VmRSS:");
#endif
    }

    // Starts a new peak at what the program holds now. The resident high-water mark (VmHWM) starts again too, for
    // the benchmarks that report it whatever the build. False when the peak cannot be measured here.
    static bool reset_peak()
    {
        QFile clear("/proc/self/clear_refs");
        [[maybe_unused]] const bool resident_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
#ifdef __SANITIZE_ADDRESS__
        // Every block counts from the first installation on; a second one would count them twice.
        static const bool counting = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        held_at_reset = held_bytes();
        const std::int64_t now = live.load();
        live_at_reset = now;
        peak = now;
        return counting;
#else
        return resident_reset;
#endif
    }

    // The most bytes the program held at once since reset_peak, in held_bytes' terms.
    static std::int64_t peak_bytes()
    {
#ifdef __SANITIZE_ADDRESS__
        // The hooks count the heap's growth since the reset; the allocator's count says where it started.
        return held_at_reset + (peak.load() - live_at_reset);
#else
        return status_bytes("VmHWM:");
#endif
    }

    // A field of /proc/self/status (VmRSS, VmHWM) in bytes; -1 when it cannot be read.
    static std::int64_t status_bytes(const char* field)
    {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray name(field);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').front().toLongLong() * 1024;
        return -1;
    }

private:
#ifdef __SANITIZE_ADDRESS__
    // Heap bytes allocated less those freed since the hooks were installed (blocks older than that make it fall below
    // what the program holds), and its high-water mark since the last reset.
    static inline std::atomic<std::int64_t> live{0};
    static inline std::atomic<std::int64_t> peak{0};
    static inline std::int64_t live_at_reset = 0;
    static inline std::int64_t held_at_reset = 0;

    static void on_malloc(const volatile void*, std::size_t size)
    {
        const std::int64_t now = live += std::int64_t(size);
        std::int64_t high = peak.load();
        while (now > high && !peak.compare_exchange_weak(high, now)) {
        }
    }

    static void on_free(const volatile void* block)
    {
        if (block && __sanitizer_get_ownership(block))
            live -= std::int64_t(__sanitizer_get_allocated_size(block));
    }
#endif
};

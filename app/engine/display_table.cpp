#include "engine/display_table.h"

#include <lcms2.h>
#include <sys/mman.h>

#include <emmintrin.h>

#include <new>
#include <thread>
#include <utility>

namespace {

constexpr std::size_t table_bytes = std::size_t(display_table::colours) * sizeof(lv::pixel_argb);

} // namespace

void display_table::unmap::operator()(lv::pixel_argb* entries) const
{
    munmap(entries, table_bytes);
}

bool display_table::assign(row_filler fill)
{
    return start(std::move(fill), nullptr);
}

bool display_table::assign(void* from_profile, void* to_profile)
{
    if (!from_profile || !to_profile) {
        clear();
        return false;
    }
    lv::image_freeimage::transform_ptr transform(
        cmsCreateTransform(from_profile, TYPE_BGRA_8, to_profile, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!transform) {
        clear();
        return false;
    }
    // Little CMS keeps a transform's cache per call, so the band workers may share it.
    cmsHTRANSFORM shared = transform.get();
    return start(
        [shared](std::uint32_t first, lv::pixel_argb* row) {
            for (std::uint32_t k = 0; k < row_length; ++k)
                row[k] = lv::pixel_argb(0xFF000000u + first + k);
            cmsDoTransform(shared, row, row, row_length);
        },
        std::move(transform));
}

bool display_table::start(row_filler fill, lv::image_freeimage::transform_ptr transform)
{
    if (!fill || !reserve()) {
        clear();
        return false;
    }
    // The old filler goes before the transform it may use.
    fill_ = std::move(fill);
    transform_ = std::move(transform);
    return true;
}

void display_table::clear()
{
    fill_ = nullptr;
    transform_.reset();
    states_.reset();
    mapping_.reset();
}

bool display_table::reserve()
{
    if (mapping_) {
        // Rows of another table: all empty again, their pages given back (untouched pages read as zero).
        for (std::uint32_t row = 0; row < rows; ++row)
            states_[row].store(row_empty, std::memory_order_relaxed);
        madvise(mapping_.get(), table_bytes, MADV_DONTNEED);
        return true;
    }
    void* block =
        mmap(nullptr, table_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED)
        return false;
    std::unique_ptr<lv::pixel_argb, unmap> mapping(static_cast<lv::pixel_argb*>(block));
    // A huge page would make the first row filled in each 2 MB cost all 2 MB.
    madvise(block, table_bytes, MADV_NOHUGEPAGE);
    // Value-initialised: every row empty.
    std::unique_ptr<std::atomic<unsigned char>[]> states(new (std::nothrow) std::atomic<unsigned char>[rows]());
    if (!states)
        return false;
    mapping_ = std::move(mapping);
    states_ = std::move(states);
    return true;
}

void display_table::fill_row(std::uint32_t row) const
{
    std::atomic<unsigned char>& state = states_[row];
    unsigned char expected = row_empty;
    if (state.compare_exchange_strong(expected, row_filling, std::memory_order_acquire)) {
        fill_(row * row_length, mapping_.get() + std::size_t(row) * row_length);
        state.store(row_ready, std::memory_order_release);
        return;
    }
    // Another worker fills it; that takes microseconds.
    for (int spins = 0; state.load(std::memory_order_acquire) != row_ready; ++spins) {
        if (spins < 64)
            _mm_pause();
        else
            std::this_thread::yield();
    }
}

lv::pixel_argb display_table::at(std::uint32_t colour) const
{
    colour &= colours - 1;
    // No table is the identity.
    if (empty())
        return lv::pixel_argb(0xFF000000u + colour);
    make_ready(&colour, 1);
    return mapping_.get()[colour];
}

std::uint32_t display_table::rows_ready() const
{
    if (empty())
        return 0;
    std::uint32_t count = 0;
    for (std::uint32_t row = 0; row < rows; ++row)
        count += states_[row].load(std::memory_order_acquire) == row_ready;
    return count;
}

#include "engine/display_table.h"

#include "lv/foundation/parallel_bands.h"

#include <lcms2.h>
#include <sys/mman.h>

#include <emmintrin.h>

#include <algorithm>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t table_bytes = std::size_t(display_table::colours) * sizeof(lv::pixel_argb);
constexpr std::size_t page_bytes = table_bytes / display_table::pages;

} // namespace

void display_table::unmap::operator()(lv::pixel_argb* entries) const
{
    munmap(entries, table_bytes);
}

bool display_table::assign(colour_map map, std::size_t memory_limit)
{
    return start(std::move(map), memory_limit, nullptr);
}

bool display_table::assign(void* from_profile, void* to_profile, std::size_t memory_limit)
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
        [shared](lv::pixel_argb* pixels, std::uint32_t count) { cmsDoTransform(shared, pixels, pixels, count); },
        memory_limit, std::move(transform));
}

bool display_table::start(colour_map map, std::size_t memory_limit, lv::image_freeimage::transform_ptr transform)
{
    if (!map || !reserve()) {
        clear();
        return false;
    }
    // The old map goes before the transform it may use.
    map_ = std::move(map);
    transform_ = std::move(transform);
    page_limit_ = static_cast<std::uint32_t>(std::min<std::size_t>(memory_limit / page_bytes, pages));
    return true;
}

void display_table::clear()
{
    map_ = nullptr;
    transform_.reset();
    states_.reset();
    mapping_.reset();
}

bool display_table::reserve()
{
    if (mapping_) {
        // Rows of another table: all empty again, their pages given back (untouched pages read as zero).
        for (auto& row : states_->row)
            row.store(row_empty, std::memory_order_relaxed);
        for (auto& page : states_->page)
            page.store(page_open, std::memory_order_relaxed);
        states_->pages_granted.store(0, std::memory_order_relaxed);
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
    // Value-initialised: every row empty, every page open.
    std::unique_ptr<states> fresh(new (std::nothrow) states());
    if (!fresh)
        return false;
    mapping_ = std::move(mapping);
    states_ = std::move(fresh);
    return true;
}

bool display_table::grant_page(std::uint32_t page) const
{
    if (page_limit_ >= pages)
        return true;
    std::atomic<unsigned char>& state = states_->page[page];
    unsigned char current = state.load(std::memory_order_acquire);
    if (current != page_open)
        return current == page_granted;
    const bool within = states_->pages_granted.fetch_add(1, std::memory_order_relaxed) < page_limit_;
    if (state.compare_exchange_strong(current, within ? page_granted : page_refused, std::memory_order_acq_rel))
        return within;
    // Another worker decided on this page first.
    if (within)
        states_->pages_granted.fetch_sub(1, std::memory_order_relaxed);
    return current == page_granted;
}

bool display_table::fill_row(std::uint32_t row) const
{
    std::atomic<unsigned char>& state = states_->row[row];
    unsigned char current = state.load(std::memory_order_acquire);
    for (int spins = 0;; ++spins) {
        if (current == row_ready)
            return true;
        if (current == row_unfilled)
            return false;
        if (current == row_empty) {
            const unsigned char claim = grant_page(row / page_rows) ? row_filling : row_unfilled;
            if (state.compare_exchange_strong(current, claim, std::memory_order_acquire)) {
                if (claim == row_unfilled)
                    return false;
                lv::pixel_argb* entry = mapping_.get() + std::size_t(row) * row_length;
                for (std::uint32_t k = 0; k < row_length; ++k)
                    entry[k] = lv::pixel_argb(0xFF000000u + row * row_length + k);
                map_(entry, row_length);
                state.store(row_ready, std::memory_order_release);
                return true;
            }
            continue;
        }
        // Another worker fills it; that takes microseconds.
        if (spins < 64)
            _mm_pause();
        else
            std::this_thread::yield();
        current = state.load(std::memory_order_acquire);
    }
}

void display_table::look_up_filling(std::uint32_t* colour_list, int count) const
{
    // The colours of unfilled rows go through the map together, a block at a time.
    constexpr int block = 256;
    lv::pixel_argb direct[block];
    int at_index[block];
    const lv::pixel_argb* entry = mapping_.get();
    for (int first = 0; first < count; first += block) {
        const int end = std::min(count, first + block);
        int direct_count = 0;
        for (int i = first; i < end; ++i) {
            const std::uint32_t colour = colour_list[i] & (colours - 1);
            const unsigned char state = states_->row[colour >> 8].load(std::memory_order_acquire);
            if (state == row_ready || (state != row_unfilled && fill_row(colour >> 8))) {
                colour_list[i] = entry[colour].value() & (colours - 1);
            } else {
                direct[direct_count] = lv::pixel_argb(0xFF000000u + colour);
                at_index[direct_count++] = i;
            }
        }
        if (direct_count == 0)
            continue;
        map_(direct, std::uint32_t(direct_count));
        for (int k = 0; k < direct_count; ++k)
            colour_list[at_index[k]] = direct[k].value() & (colours - 1);
    }
}

bool display_table::maps_every_colour_to_itself() const
{
    constexpr std::uint32_t block = 1u << 16;
    constexpr int blocks = int(colours / block);
    std::atomic<bool> identity{true};
    lv::parallel_bands(blocks, [this, &identity](int first, int last) {
        std::vector<lv::pixel_argb> pixels(block);
        for (int b = first; b < last && identity.load(std::memory_order_relaxed); ++b) {
            const std::uint32_t start = std::uint32_t(b) * block;
            for (std::uint32_t i = 0; i < block; ++i)
                pixels[i] = lv::pixel_argb(0xFF000000u + start + i);
            map_(pixels.data(), block);
            for (std::uint32_t i = 0; i < block; ++i)
                if (((pixels[i].value() ^ (start + i)) & (colours - 1)) != 0) {
                    identity.store(false, std::memory_order_relaxed);
                    break;
                }
        }
    });
    return identity.load();
}

lv::pixel_argb display_table::at(std::uint32_t colour) const
{
    colour &= colours - 1;
    // No table is the identity.
    if (empty())
        return lv::pixel_argb(0xFF000000u + colour);
    if (fill_row(colour >> 8))
        return mapping_.get()[colour];
    lv::pixel_argb pixel(0xFF000000u + colour);
    map_(&pixel, 1);
    return pixel;
}

std::uint32_t display_table::rows_ready() const
{
    if (empty())
        return 0;
    std::uint32_t count = 0;
    for (const auto& row : states_->row)
        count += row.load(std::memory_order_acquire) == row_ready;
    return count;
}

#pragma once

#include "lv/image/image_freeimage.h"
#include "lv/image/pixel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The display-correction table: the display colour of each of the 2^24 colours, entry i for colour
// i = red << 16 | green << 8 | blue. A view reads only the colours it shows, so the table is filled by rows (the
// 256 entries of one red and green) when a render first needs them: its 64 MB are reserved as address space and
// only the pages of filled rows become memory. Rows are filled on whichever band worker needs them first; the
// others wait for that fill. A table may be given a memory limit: once its filled rows hold that many pages, the
// colours of rows in other pages go through the colour map itself, which gives the same values.
class display_table
{
public:
    // Maps pixels in place: each pixel 0xFF000000 + colour becomes the display colour of that colour.
    using colour_map = std::function<void(lv::pixel_argb* pixels, std::uint32_t count)>;

    static constexpr std::uint32_t colours = 1u << 24;
    static constexpr std::uint32_t row_length = 256;
    static constexpr std::uint32_t rows = colours / row_length;
    static constexpr std::uint32_t page_rows = 4; // 4 KB pages
    static constexpr std::uint32_t pages = rows / page_rows;
    static constexpr std::size_t no_limit = SIZE_MAX;

    // No table.
    display_table() = default;

    // Starts a table of the colour map, its filled rows kept within memory_limit bytes: every row empty, the memory
    // of earlier rows given back. False, leaving no table, when the address space cannot be had.
    bool assign(colour_map map, std::size_t memory_limit = no_limit);
    // Starts the table of the Little CMS transform from_profile -> to_profile, made as an image makes its transform
    // towards a display (8-bit BGRA, perceptual, alpha copied): entry i is the transform of 0xFF000000 + i. The
    // table owns that transform, so it outlives the images of its profiles. False, leaving no table, when the
    // transform or the address space cannot be had.
    bool assign(void* from_profile, void* to_profile, std::size_t memory_limit = no_limit);
    // No table; the memory goes back.
    void clear();

    bool empty() const { return !mapping_; }
    // Whether the colour map leaves every colour as it is (an image in the display's own colour space): the colours
    // go through it in blocks on the band workers, and the first that changes ends the check. The table must not be
    // empty.
    bool maps_every_colour_to_itself() const;

    // Replaces each colour (red << 16 | green << 8 | blue) by its display colour (same form): from its row, which is
    // filled here or waited for while another thread fills it, or from the colour map once the memory limit leaves
    // its row unfilled. Safe on any number of threads at once; the table must not be empty.
    void look_up(std::uint32_t* colour_list, int count) const
    {
        const std::atomic<unsigned char>* row_state = states_->row;
        for (int i = 0; i < count; ++i)
            if (row_state[(colour_list[i] & (colours - 1)) >> 8].load(std::memory_order_acquire) != row_ready) {
                look_up_filling(colour_list, count);
                return;
            }
        const lv::pixel_argb* entry = mapping_.get();
        for (int i = 0; i < count; ++i)
            colour_list[i] = entry[colour_list[i] & (colours - 1)].value() & (colours - 1);
    }
    // The entries, to start reads early; only those of filled rows hold their colour.
    const lv::pixel_argb* entries() const { return mapping_.get(); }
    // The display colour of one colour (alpha 255); the colour itself while there is no table.
    lv::pixel_argb at(std::uint32_t colour) const;
    // How many rows are filled.
    std::uint32_t rows_ready() const;

private:
    enum : unsigned char
    {
        row_empty,
        row_filling,
        row_ready,
        row_unfilled // its page is beyond the memory limit
    };
    enum : unsigned char
    {
        page_open,
        page_granted,
        page_refused
    };

    struct unmap
    {
        void operator()(lv::pixel_argb* entries) const;
    };
    struct states
    {
        std::atomic<unsigned char> row[display_table::rows];
        std::atomic<unsigned char> page[display_table::pages];
        std::atomic<std::uint32_t> pages_granted;
    };

    bool start(colour_map map, std::size_t memory_limit, lv::image_freeimage::transform_ptr transform);
    bool reserve();
    bool grant_page(std::uint32_t page) const;
    // Whether the row holds its colours now: filled here, waited for, or left unfilled by the limit.
    bool fill_row(std::uint32_t row) const;
    void look_up_filling(std::uint32_t* colour_list, int count) const;

    std::unique_ptr<lv::pixel_argb, unmap> mapping_;
    std::unique_ptr<states> states_;
    std::uint32_t page_limit_ = pages;
    lv::image_freeimage::transform_ptr transform_;
    colour_map map_;
};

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
// others wait for that fill, so every reader sees each entry with its one value.
class display_table
{
public:
    // Fills the row of colours first..first + 255 (first = red << 16 | green << 8).
    using row_filler = std::function<void(std::uint32_t first, lv::pixel_argb* row)>;

    static constexpr std::uint32_t colours = 1u << 24;
    static constexpr std::uint32_t row_length = 256;
    static constexpr std::uint32_t rows = colours / row_length;

    // No table.
    display_table() = default;

    // Starts a table whose rows fill gives: every row empty, the memory of earlier rows given back. False, leaving no
    // table, when the address space cannot be had.
    bool assign(row_filler fill);
    // Starts the table of the Little CMS transform from_profile -> to_profile, made as an image makes its transform
    // towards a display (8-bit BGRA, perceptual, alpha copied): entry i is the transform of 0xFF000000 + i. The
    // table owns that transform, so it outlives the images of its profiles. False, leaving no table, when the
    // transform or the address space cannot be had.
    bool assign(void* from_profile, void* to_profile);
    // No table; the memory goes back.
    void clear();

    bool empty() const { return !mapping_; }

    // Makes every row that the colours (red << 16 | green << 8 | blue) read ready: filled here, or waited for while
    // another thread fills it. Safe on any number of threads at once; the table must not be empty.
    void make_ready(const std::uint32_t* colour_list, int count) const
    {
        const std::atomic<unsigned char>* state = states_.get();
        for (int i = 0; i < count; ++i) {
            const std::uint32_t row = (colour_list[i] & (colours - 1)) >> 8;
            if (state[row].load(std::memory_order_acquire) != row_ready)
                fill_row(row);
        }
    }
    // The entries; only those of rows made ready may be read.
    const lv::pixel_argb* entries() const { return mapping_.get(); }
    // The entry of one colour, its row made ready first; the colour itself while there is no table.
    lv::pixel_argb at(std::uint32_t colour) const;
    // How many rows are filled.
    std::uint32_t rows_ready() const;

private:
    enum : unsigned char
    {
        row_empty,
        row_filling,
        row_ready
    };

    struct unmap
    {
        void operator()(lv::pixel_argb* entries) const;
    };

    bool start(row_filler fill, lv::image_freeimage::transform_ptr transform);
    bool reserve();
    void fill_row(std::uint32_t row) const;

    std::unique_ptr<lv::pixel_argb, unmap> mapping_;
    std::unique_ptr<std::atomic<unsigned char>[]> states_;
    lv::image_freeimage::transform_ptr transform_;
    row_filler fill_;
};

#include "engine/display_table.h"
#include "engine/preview_render.h"

#include "lv/image/image_simple.h"

#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Profiles of pairs that change colours, owned for the test.
struct profiles
{
    lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
    lv::image_freeimage::profile_ptr adobe{lv::load_adobe_rgb_profile()};
};

// An image in from_profile with its transform towards target, as the window loads one.
lv::image_unified<lv::image_freeimage> image_in(void* from_profile, void* target)
{
    lv::image_unified<lv::image_freeimage> image(2, 2, true);
    image.image.set_icc_profile(from_profile);
    image.image.create_transform(target);
    return image;
}

// The table as the window always made it at once: the image's own transform run in place over the identity of
// the whole 4096 x 4097 block.
lv::image_unified<lv::image_simple<4, unsigned char>> whole_table(const lv::image_unified<lv::image_freeimage>& image)
{
    lv::image_unified<lv::image_simple<4, unsigned char>> table(4096, 4097, false);
    auto* cells = reinterpret_cast<std::uint32_t*>(table.image.data);
    for (std::uint32_t i = 0; i < 4096u * 4097u; ++i)
        cells[i] = 0xFF000000u + i;
    table.apply_icc_profile(static_cast<cmsHTRANSFORM>(image.image.get_icc_profile_transform()));
    return table;
}

std::uint32_t entry(const lv::image_unified<lv::image_simple<4, unsigned char>>& table, std::uint32_t colour)
{
    return reinterpret_cast<const std::uint32_t*>(table.image.data)[colour];
}

// Pages of the table's 64 MB that are in memory.
std::size_t resident_pages(const display_table& table)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = std::size_t(display_table::colours) * 4;
    std::vector<unsigned char> in_memory(bytes / page);
    void* start = const_cast<lv::pixel_argb*>(table.entries());
    if (mincore(start, bytes, in_memory.data()) != 0)
        return SIZE_MAX;
    std::size_t count = 0;
    for (unsigned char p : in_memory)
        count += p & 1u;
    return count;
}

TEST(display_table, rows_filled_on_first_read_equal_the_table_made_at_once)
{
    profiles p;
    ASSERT_NE(p.adobe, nullptr);
    for (const auto& [from, to] :
         {std::make_pair(p.srgb.get(), p.adobe.get()), std::make_pair(p.adobe.get(), p.srgb.get())}) {
        // The table is made from the image's own profile, as the window makes it.
        const auto image = image_in(from, to);
        const auto expected = whole_table(image);
        display_table table;
        ASSERT_TRUE(table.assign(image.image.get_icc_profile_handle(), to));
        EXPECT_EQ(table.rows_ready(), 0u);
        EXPECT_EQ(resident_pages(table), 0u);

        // A few rows in no order (the first, the last, two in one page, one far off): only those are filled, and
        // only their pages are memory.
        const std::uint32_t sample[] = {0xFFFF80u, 0x000000u, 0x7F3F1Fu, 0x7F3E00u, 0x7F3F1Fu, 0x20A040u};
        std::uint32_t shown[6];
        std::memcpy(shown, sample, sizeof(shown));
        table.look_up(shown, 6);
        EXPECT_EQ(table.rows_ready(), 5u);
        EXPECT_EQ(resident_pages(table), 4u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(table.entries()[sample[i]].value(), entry(expected, sample[i])) << std::hex << sample[i];
            EXPECT_EQ(shown[i], entry(expected, sample[i]) & 0xFFFFFFu) << std::hex << sample[i];
        }

        // Then every entry.
        std::uint32_t differing = 0;
        for (std::uint32_t colour = 0; colour < display_table::colours; ++colour)
            differing += table.at(colour).value() != entry(expected, colour);
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(table.rows_ready(), display_table::rows);
    }
}

// With a memory limit the table fills rows only in as many pages as the limit holds; the colours of the other rows
// come from the transform itself, with the same values.
TEST(display_table, a_memory_limit_bounds_the_filled_pages_and_keeps_every_value)
{
    profiles p;
    const auto image = image_in(p.srgb.get(), p.adobe.get());
    const auto expected = whole_table(image);
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    for (const std::size_t limit : {std::size_t(0), 3 * page, 100 * page}) {
        display_table table;
        ASSERT_TRUE(table.assign(image.image.get_icc_profile_handle(), p.adobe.get(), limit));
        std::uint32_t differing = 0;
        std::vector<std::uint32_t> shown(display_table::row_length);
        // Every colour, a row at a time in an order that spreads the rows over many pages.
        for (std::uint32_t n = 0; n < display_table::rows; ++n) {
            const std::uint32_t row = (n * 40503u) & (display_table::rows - 1);
            for (std::uint32_t k = 0; k < display_table::row_length; ++k)
                shown[k] = row << 8 | k;
            table.look_up(shown.data(), int(shown.size()));
            for (std::uint32_t k = 0; k < display_table::row_length; ++k)
                differing += shown[k] != (entry(expected, row << 8 | k) & 0xFFFFFFu);
        }
        EXPECT_EQ(differing, 0u) << limit;
        EXPECT_EQ(table.at(0x7F3F1Fu).value(), entry(expected, 0x7F3F1Fu)) << limit;
        EXPECT_LE(resident_pages(table), limit / page) << limit;
        EXPECT_EQ(table.rows_ready(), std::uint32_t(limit / page) * display_table::page_rows) << limit;
    }
}

TEST(display_table, a_new_profile_pair_empties_the_table_and_an_empty_one_is_the_identity)
{
    profiles p;
    display_table table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.at(0x123456u).value(), 0xFF123456u);

    ASSERT_TRUE(table.assign(p.srgb.get(), p.adobe.get()));
    const std::uint32_t green = table.at(0x00FF00u).value();
    table.at(0xFF0000u);
    EXPECT_EQ(table.rows_ready(), 2u);

    const auto adobe_image = image_in(p.adobe.get(), p.srgb.get());
    ASSERT_TRUE(table.assign(adobe_image.image.get_icc_profile_handle(), p.srgb.get()));
    EXPECT_EQ(table.rows_ready(), 0u);
    EXPECT_EQ(resident_pages(table), 0u);
    EXPECT_EQ(table.at(0x00FF00u).value(), entry(whole_table(adobe_image), 0x00FF00u));
    EXPECT_NE(table.at(0x00FF00u).value(), green);

    // A pair without a transform leaves no table.
    EXPECT_FALSE(table.assign(nullptr, p.srgb.get()));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.at(0x00FF00u).value(), 0xFF00FF00u);

    ASSERT_TRUE(table.assign(p.srgb.get(), p.adobe.get()));
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.rows_ready(), 0u);
}

// Band workers that all render the same colours at once, each the first reader of many rows: every one sees the
// entries of the table made at once.
TEST(display_table, band_workers_reading_the_same_new_rows_at_once_render_alike)
{
    profiles p;
    const auto image = image_in(p.srgb.get(), p.adobe.get());
    const auto expected = whole_table(image);
    std::mt19937 rng(5);
    const int width = 509;
    const int height = 64;
    std::vector<std::uint32_t> source(std::size_t(width) * height);
    for (std::uint32_t& pixel : source)
        pixel = 0xFF000000u | (rng() & 0xFFFFFFu);
    preview_render_mapping mapping;
    mapping.source_rect = QRect(0, 0, width, height);
    preview_render_switches switches;
    switches.display_correction = true;

    // Without a limit, and with one that leaves most rows to the transform itself.
    for (int round = 0; round < 4; ++round) {
        display_table table;
        const std::size_t limit = round < 2 ? display_table::no_limit : std::size_t(64) << 12;
        ASSERT_TRUE(table.assign(image.image.get_icc_profile_handle(), p.adobe.get(), limit));
        preview_render_tables tables;
        tables.display = &table;
        const int workers = 8;
        std::vector<std::vector<std::uint32_t>> targets(workers, std::vector<std::uint32_t>(source.size()));
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                const lv::image_access_argb32 in{reinterpret_cast<lv::pixel_argb*>(source.data()), width, height, 0};
                const lv::image_access_argb32 out{reinterpret_cast<lv::pixel_argb*>(targets[std::size_t(w)].data()),
                                                  width, height, 0};
                render_preview_rows(in, out, 0, height - 1, mapping, switches, tables);
            });
        for (std::thread& t : threads)
            t.join();
        std::size_t wrong = 0;
        for (const auto& target : targets)
            for (std::size_t i = 0; i < source.size(); ++i)
                wrong += target[i] != entry(expected, source[i] & 0xFFFFFFu);
        EXPECT_EQ(wrong, 0u) << round;
    }
}

} // namespace

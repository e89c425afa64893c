#include "lv/image/freeimage_memory_stream.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const unsigned char ten_bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

} // namespace

// Past the end a read answers as a file read does: the whole items there were, and nothing written beyond them
// (a reader's over-long request must not become a write past its buffer).
TEST(freeimage_memory_stream, reads_past_the_end_deliver_whole_items_and_write_nothing_more)
{
    struct read_case
    {
        long start;
        unsigned item_size;
        unsigned count;
        unsigned items;
    };
    const read_case cases[] = {
        {0, 1, 10, 10}, {0, 4, 3, 2}, {8, 1, 100, 2}, {8, 4, 1, 0}, {10, 1, 5, 0}, {0, 3, 1000, 3},
    };
    for (const read_case& c : cases) {
        lv::freeimage_memory_stream stream{ten_bytes, long(sizeof ten_bytes)};
        stream.position = c.start;
        std::vector<unsigned char> buffer(std::size_t(c.item_size) * c.count + 16, 0xAB);
        const unsigned items = lv::freeimage_memory_stream::read(buffer.data(), c.item_size, c.count, &stream);
        const std::size_t bytes = std::size_t(items) * c.item_size;
        EXPECT_EQ(items, c.items) << c.start << " " << c.item_size << " " << c.count;
        EXPECT_EQ(stream.position, c.start + long(bytes));
        for (std::size_t i = 0; i < bytes; ++i)
            EXPECT_EQ(buffer[i], ten_bytes[std::size_t(c.start) + i]);
        for (std::size_t i = bytes; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xAB) << "written past what was read, at " << i;
    }
    // The fill for OpenEXR fills exactly the request.
    lv::freeimage_memory_stream exr{ten_bytes, long(sizeof ten_bytes)};
    exr.fill_past_end = lv::freeimage_memory_stream::fill_for_format(FIF_EXR);
    exr.position = 8;
    std::vector<unsigned char> buffer(8, 0xAB);
    EXPECT_EQ(lv::freeimage_memory_stream::read(buffer.data(), 1, 4, &exr), 2u);
    EXPECT_EQ(buffer, (std::vector<unsigned char>{9, 10, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB}));
}

// The fill past the end stops at the data's size plus a small slack, however the reader asks: one request for a
// gigabyte is refused before anything is written, and many small ones run out as one large one would.
TEST(freeimage_memory_stream, the_fill_past_the_end_is_bounded_by_the_data)
{
    constexpr unsigned budget = sizeof ten_bytes + unsigned(lv::freeimage_memory_stream::fill_slack_bytes);
    lv::freeimage_memory_stream huge{ten_bytes, long(sizeof ten_bytes)};
    huge.fill_past_end = 0;
    std::vector<unsigned char> small(16, 0xAB);
    EXPECT_THROW(lv::freeimage_memory_stream::read(small.data(), 1u << 30, 1, &huge),
                 lv::freeimage_memory_stream::data_exhausted);
    EXPECT_EQ(small, std::vector<unsigned char>(16, 0xAB));

    lv::freeimage_memory_stream stream{ten_bytes, long(sizeof ten_bytes)};
    stream.fill_past_end = 0;
    stream.position = long(sizeof ten_bytes);
    std::vector<unsigned char> buffer(1024);
    unsigned filled = 0;
    for (; filled + 1024 <= budget; filled += 1024)
        ASSERT_EQ(lv::freeimage_memory_stream::read(buffer.data(), 1, 1024, &stream), 0u) << filled;
    EXPECT_THROW(lv::freeimage_memory_stream::read(buffer.data(), 1, 1024, &stream),
                 lv::freeimage_memory_stream::data_exhausted);
}

// Seeks stay within the data; one whose sum overflows is refused, not wrapped.
TEST(freeimage_memory_stream, seeks_outside_the_data_or_that_overflow_are_refused)
{
    struct seek_case
    {
        long start;
        long offset;
        int origin;
        int result;
        long position;
    };
    const seek_case cases[] = {
        {3, 5, SEEK_SET, 0, 5},
        {3, 2, SEEK_CUR, 0, 5},
        {3, -2, SEEK_END, 0, 8},
        {3, 10, SEEK_SET, 0, 10},
        {3, 11, SEEK_SET, -1, 3},
        {3, -4, SEEK_CUR, -1, 3},
        {3, 1, SEEK_END, -1, 3},
        {3, LONG_MAX, SEEK_CUR, -1, 3},
        {3, LONG_MAX, SEEK_END, -1, 3},
        {3, LONG_MIN, SEEK_CUR, -1, 3},
        {3, 0x7fffffffffffff0, SEEK_CUR, -1, 3},
        {3, 0, 7, -1, 3},
    };
    for (const seek_case& c : cases) {
        lv::freeimage_memory_stream stream{ten_bytes, long(sizeof ten_bytes)};
        stream.position = c.start;
        EXPECT_EQ(lv::freeimage_memory_stream::seek(&stream, c.offset, c.origin), c.result) << c.offset;
        EXPECT_EQ(lv::freeimage_memory_stream::tell(&stream), c.position) << c.offset;
    }
}

// Over a mapped file, long reads come from the file itself: the same bytes, the same whole items and positions as
// reads of the mapping, also where the file has become shorter than the data (the rest then comes from the data).
TEST(freeimage_memory_stream, long_reads_through_the_file_give_what_the_mapping_gives)
{
    constexpr std::size_t size = 3 * lv::freeimage_memory_stream::direct_read_bytes + 1000;
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + i / 251);
    const int file = ::memfd_create("encoded", MFD_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pwrite(file, bytes.data(), size, 0), ssize_t(size));
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    ASSERT_NE(mapped, MAP_FAILED);

    struct read_case
    {
        long start;
        unsigned item_size;
        unsigned count;
    };
    constexpr unsigned direct = unsigned(lv::freeimage_memory_stream::direct_read_bytes);
    const read_case cases[] = {
        {0, 1, direct - 1},     {0, 1, direct},
        {5, direct, 2},         {7, 4, direct},
        {0, 1, unsigned(size)}, {long(size) - direct, 1, direct + 10},
        {1000, 3, direct * 2},  {long(size) - 9, 1, direct},
    };
    // The file whole, and cut after its second block while the data stays whole.
    for (const std::size_t file_size : {size, std::size_t(2 * direct)}) {
        ASSERT_EQ(::ftruncate(file, off_t(file_size)), 0);
        const unsigned char* data = file_size == size ? static_cast<const unsigned char*>(mapped) : bytes.data();
        for (const read_case& c : cases) {
            lv::freeimage_memory_stream through_file{data, long(size)}, plain{bytes.data(), long(size)};
            through_file.descriptor = file;
            through_file.position = plain.position = c.start;
            std::vector<unsigned char> got(std::size_t(c.item_size) * c.count + 16, 0xAB), expected = got;
            EXPECT_EQ(lv::freeimage_memory_stream::read(got.data(), c.item_size, c.count, &through_file),
                      lv::freeimage_memory_stream::read(expected.data(), c.item_size, c.count, &plain))
                << c.start << " " << c.item_size << " " << c.count << ", file of " << file_size;
            EXPECT_EQ(through_file.position, plain.position);
            EXPECT_TRUE(got == expected) << c.start << " " << c.item_size << " " << c.count << ", file of "
                                         << file_size;
        }
    }
    ::munmap(mapped, size);
    ::close(file);
}

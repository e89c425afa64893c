/*
 * Fixes the binary form of a packet, which keeps one list per element type, by comparing
 * serialized bytes with literals and by feeding handmade bytes to the reading constructor. A tag
 * byte names the type and form of an entry: a single number follows it directly, while a block of
 * numbers has a count byte first. Numbers are little-endian. The later tests give the reader
 * unknown tags, empty blocks and data that ends too early.
 */
#include "lv/foundation/packet.h"

#include "test_support.h"

#include <gtest/gtest.h>

TEST(packet, empty_packet)
{
    lv::packet p;
    EXPECT_EQ(p.serialize(false), "");
    EXPECT_EQ(p.to_hex(), "");
    EXPECT_EQ(p.describe(false, false), "packet data: \n8-Bit ints (0): \n8-Bit unsigned ints (0): \n16-Bit ints (0): "
                                        "\n16-Bit unsigned ints (0): \n32-Bit ints (0): \n32-Bit unsigned ints (0): "
                                        "\n64-Bit ints (0): \n64-Bit unsigned ints (0): \nfloats (0): \ndoubles (0): "
                                        "\nstrings (0): ");
    EXPECT_EQ(p.count_elements(), 0u);
}

// Tag 0x03 holds one 16-bit value; 0x13, which is 16 more, opens a block. A single value gets no
// block with either flag, and {5, 6} takes six bytes both ways.
TEST(packet, serialized_bytes)
{
    struct Case
    {
        std::vector<int16_t> values;
        bool element_wise;
        std::string expected;
    };
    const Case cases[] = {
        {{5}, false, bytes({0x03, 0x05, 0x00})},
        {{5}, true, bytes({0x03, 0x05, 0x00})},
        {{5, 6}, false, bytes({0x13, 0x02, 0x05, 0x00, 0x06, 0x00})},
        {{5, 6}, true, bytes({0x03, 0x05, 0x00, 0x03, 0x06, 0x00})},
    };
    for (const Case& c : cases) {
        lv::packet p;
        p.int16_values = c.values;
        EXPECT_EQ(p.serialize(c.element_wise), c.expected) << c.values.size() << " values, " << c.element_wise;
    }

    lv::packet big;
    big.uint8_values.assign(256, 7);
    // A block's count is one byte, so it can state at most 255. With 256 values each takes a tag
    // and a byte, 2 * 256 = 512, where a block would have taken 258.
    EXPECT_EQ(big.serialize(false).size(), 512u) << "256 elements are written one by one";

    lv::packet text;
    text.string_values = {"ab"};
    // A string has tag 12, a four-byte length and then its bytes, with no terminator.
    EXPECT_EQ(text.serialize(false), bytes({12, 2, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(text.to_hex(), "0C 02 00 00 00 61 62 ");
}

TEST(packet, round_trip_every_type_with_either_flag)
{
    lv::packet p;
    p.int8_values = {-128, 127};
    p.uint8_values = {255};
    p.int16_values = {-2, 3, 4};
    p.uint16_values = {65535, 1};
    p.int32_values = {-100000};
    p.uint32_values = {4000000000u, 1, 2};
    p.int64_values = {-(int64_t(1) << 40), 5};
    p.uint64_values = {~uint64_t(0)};
    p.float_values = {0.5f, -1.25f};
    p.double_values = {3.141592653589793};
    // An empty string, one with a NUL inside, kept by the explicit length 3, and one whose length
    // needs more than a single byte.
    p.string_values = {"", std::string("a\0b", 3), std::string(300, 'x')};
    for (bool element_wise : {false, true}) {
        // The reader is not told how the data was written; the tags alone say it.
        lv::packet back(p.serialize(element_wise));
        EXPECT_EQ(back.int8_values, p.int8_values);
        EXPECT_EQ(back.uint8_values, p.uint8_values);
        EXPECT_EQ(back.int16_values, p.int16_values);
        EXPECT_EQ(back.uint16_values, p.uint16_values);
        EXPECT_EQ(back.int32_values, p.int32_values);
        EXPECT_EQ(back.uint32_values, p.uint32_values);
        EXPECT_EQ(back.int64_values, p.int64_values);
        EXPECT_EQ(back.uint64_values, p.uint64_values);
        EXPECT_EQ(back.float_values, p.float_values);
        EXPECT_EQ(back.double_values, p.double_values);
        EXPECT_EQ(back.string_values, p.string_values);
        EXPECT_EQ(back.count_elements(), p.count_elements());
    }
}

TEST(packet, reader_quirks)
{
    // A block replaces the single elements of its list read before it.
    lv::packet p(bytes({0x05, 1, 0, 0, 0, 0x15, 2, 7, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(p.int32_values, (std::vector<int32_t>{7, 8}));

    EXPECT_EQ(lv::packet(bytes({0, 13, 16, 28, 200, 255})).count_elements(), 0u) << "unknown tags are skipped";

    // Tags 11 and 27 carry an 8-byte length.
    lv::packet wide(bytes({11, 1, 0, 0, 0, 0, 0, 0, 0, 'z', 27, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Unlike a block of numbers, tag 27 adds its string to the list and keeps "z".
    EXPECT_EQ(wide.string_values, (std::vector<std::string>{"z", ""}));
}

TEST(packet, empty_block_empties_its_list)
{
    // Every block tag with the count 0, alone and after values of its list: the list ends empty and the
    // reader goes on after the two bytes.
    const size_t element_bytes[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
    for (int tag = 17; tag <= 26; ++tag) {
        SCOPED_TRACE(tag);
        const lv::packet alone(bytes({tag, 0}));
        EXPECT_EQ(alone.count_elements(), 0u);

        const std::string two_values(2 * element_bytes[tag - 17], '\x01');
        // The closing 0x02, 9 shows where the reader stands: had it taken bytes for the empty
        // block, 9 would be lost. Tag 18 fills the same list as 0x02, so there the two values are
        // dropped first and 9 is added afterwards.
        const lv::packet p(bytes({tag, 2}) + two_values + bytes({tag, 0, 0x02, 9}));
        EXPECT_EQ(p.count_elements(), 1u);
        EXPECT_EQ(p.uint8_values, (std::vector<uint8_t>{9}));
    }
}

TEST(packet, truncated_data_is_never_read_past_its_end)
{
    const std::string cut[] = {
        bytes({0x07, 1, 2, 3}),                              // 64-bit element cut short
        bytes({0x15, 3, 1, 0, 0, 0}),                        // block of three int32 with one present
        bytes({0x15}),                                       // block tag without count
        bytes({12, 10, 0, 0, 0, 'a'}),                       // string shorter than its length
        bytes({12, 1, 0}),                                   // length cut short
        bytes({11, 255, 255, 255, 255, 255, 255, 255, 255}), // huge length
        bytes({27, 0xf0, 255, 255, 255, 255, 255, 255, 255, 'a'}),
    };
    for (const std::string& data : cut) {
        // With tag 11 and the huge length, the data is 11 bytes long and the reader stands at 11;
        // adding 2^64 - 1 wraps to 10, so a bounds check by addition would pass. A block cut short
        // adds nothing, not even the values that are present.
        lv::packet p(bytes({0x02, 9}) + data);
        EXPECT_EQ(p.uint8_values, (std::vector<uint8_t>{9})) << "values before the cut are kept";
        EXPECT_TRUE(p.string_values.empty());
        EXPECT_TRUE(p.int32_values.empty());
    }
}

TEST(packet, describe_values_and_long_strings)
{
    lv::packet p;
    p.int8_values = {-5};
    p.uint8_values = {200};
    p.float_values = {0.1f};
    p.double_values = {1234567.0};
    p.string_values = {"hi", std::string(101, 'a')};
    const std::string text = p.describe(true, true);
    EXPECT_EQ(text.rfind("packet data:\n8-Bit ints (1):  -5\n8-Bit unsigned ints (1):  200\n", 0), 0u) << text;
    // 1234567.0 loses its last digit here: the text shows six significant digits and cannot stand
    // in for the serialized form.
    EXPECT_NE(text.find("\nfloats (1):  0.1\ndoubles (1):  1.23457e+06\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nstrings (2):  \"hi\" [string with 101 bytes skipped]"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 8), "skipped]");
}

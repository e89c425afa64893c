/*
 * Runs the JPEG marker walker over small hand-built byte streams. One test turns a whole walk into
 * a line of text, so that the markers, payload sizes, junk count and truncation are compared in
 * one string. The other asks the walker for the first frame header and prints the fields it reads
 * from the payload. Both put their streams together from byte lists; the expected texts stand for
 * what libjpeg does, which is not run here.
 */
#include "lv/image/jpeg_marker_walker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The walk of a stream as text: each segment as its marker in hex and payload size ("e1:4"), "?" for a bad length;
// then "junk N" and "truncated" when they apply.
std::string walk(const std::string& stream)
{
    lv::jpeg_marker_walker walker(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    if (!walker.is_jpeg())
        return "not a JPEG";
    std::string text;
    // The blank goes before a word and only when the text already holds one, so no blank is left
    // at either end to upset the comparison.
    const auto add = [&text](const std::string& word) { text += (text.empty() ? "" : " ") + word; };
    lv::jpeg_marker_walker::segment s;
    char marker[8];
    while (walker.next(s)) {
        std::snprintf(marker, sizeof marker, "%02x", s.marker);
        // A marker without a length stands alone ("d0"). The payload size leaves out the two
        // length bytes: a length field of 6 gives "e1:4".
        add(std::string(marker) + (!s.has_length ? "" : s.bad_length ? ":?" : ":" + std::to_string(s.payload_size)));
        // Entropy-coded data follows the scan header, not segments, so the walk ends here, with
        // the scan's own word already added.
        if (s.marker == lv::jpeg_marker_walker::start_of_scan)
            break;
    }
    // Read after the loop, the count covers the whole walk and stands at the end of the text,
    // wherever the junk lay.
    if (walker.junk_bytes() > 0)
        add("junk " + std::to_string(walker.junk_bytes()));
    if (walker.truncated())
        add("truncated");
    return text;
}

std::string s(std::initializer_list<int> values)
{
    // Bytes are pushed one by one because a string made from a literal would end at its first
    // zero, and these segments are full of zeros.
    std::string text;
    for (const int v : values)
        text.push_back(char(v));
    return text;
}

} // namespace

TEST(jpeg_marker_walker, walks_as_libjpeg_reads)
{
    const std::string soi = s({0xFF, 0xD8});
    // A length field counts its own two bytes: 6 means four bytes of payload.
    const std::string app1 = s({0xFF, 0xE1, 0, 6, 1, 2, 3, 4});
    // Length 11 leaves nine bytes of payload: precision, two of height, two of width, the
    // component count and three bytes for the one component.
    const std::string sof = s({0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0});
    const std::string sos = s({0xFF, 0xDA, 0, 2});
    struct walk_case
    {
        const char* what;
        std::string stream;
        const char* walk;
    };
    // In the unknown marker case FF 02 gets its own word, and the 0 and 4 behind it count as two
    // junk bytes. In the case of the segment past the end, the length says 0x1000 and three bytes
    // follow, so the segment gets no word, only "truncated".
    const walk_case cases[] = {
        {"plain", soi + app1 + sof + sos, "e1:4 c0:9 da:0"},
        {"fill bytes before markers", soi + "\xFF\xFF" + app1 + "\xFF" + sof + sos, "e1:4 c0:9 da:0"},
        {"one stray byte", soi + "x" + app1 + sof + sos, "e1:4 c0:9 da:0 junk 1"},
        {"a stuffed zero is junk", soi + s({0xFF, 0x00}) + sof + sos, "c0:9 da:0 junk 2"},
        {"markers without length", soi + s({0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD8}) + sof + sos, "d0 01 d8 c0:9 da:0"},
        {"an unknown marker has no length; libjpeg skips what follows as junk", soi + s({0xFF, 0x02, 0, 4}) + sof + sos,
         "02 c0:9 da:0 junk 2"},
        {"a length below 2", soi + s({0xFF, 0xE0, 0, 1}) + sof + sos, "e0:? c0:9 da:0"},
        {"a segment past the end", soi + s({0xFF, 0xE1, 0x10, 0}) + "abc", "truncated"},
        {"a length past the end", soi + s({0xFF, 0xE1, 0x10}), "truncated"},
        {"no SOI", app1, "not a JPEG"},
    };
    for (const walk_case& c : cases)
        EXPECT_EQ(walk(c.stream), c.walk) << c.what;
    // C4 (DHT) and CC (DAC) lie among the frame markers C0 to CF without being frames, so a plain
    // range check would fail here.
    EXPECT_TRUE(lv::jpeg_marker_walker::is_frame(0xC2));
    EXPECT_FALSE(lv::jpeg_marker_walker::is_frame(0xC4));
    EXPECT_FALSE(lv::jpeg_marker_walker::is_frame(0xCC));
    EXPECT_TRUE(lv::jpeg_marker_walker::is_arithmetic_frame(0xC9));
    EXPECT_FALSE(lv::jpeg_marker_walker::is_arithmetic_frame(0xC1));
}

// The first frame header, found as libjpeg finds it, or none where libjpeg would not reach a usable one.
TEST(jpeg_marker_walker, first_frame_is_the_frame_header_libjpeg_reads)
{
    const std::string soi = s({0xFF, 0xD8});
    const std::string app0 = s({0xFF, 0xE0, 0, 4, 'J', 'F'});
    const std::string dht = s({0xFF, 0xC4, 0, 7, 0, 0, 1, 0, 1});
    const auto frame = [](int marker, int height, int width, int components, int extra = 0) {
        // The fixed fields take 8 bytes with the length itself, each component 3 more: 17 for
        // three components. The high length byte is always 0, so the sum must stay below 256.
        std::string f = s({0xFF, marker, 0, 8 + 3 * components + extra, 8, height >> 8, height & 0xFF, width >> 8,
                           width & 0xFF, components});
        // The extra count changes the length field and the bytes written alike: the segment stays
        // whole and only disagrees with its component count. The sum must not be negative, as it
        // becomes an unsigned size.
        f += std::string(std::size_t(3 * components + extra), '\x11');
        return f;
    };
    const std::string sos = s({0xFF, 0xDA, 0, 2});
    struct frame_case
    {
        const char* what;
        std::string stream;
        // "marker:height x width x components" of the frame found, "none" for none.
        const char* found;
    };
    // A bad length is passed over in an APP segment but ends the search in a DQT. The truncated
    // case keeps 10 of the frame's 19 bytes: the fixed fields are there, the component bytes are
    // not.
    const frame_case cases[] = {
        {"baseline", soi + app0 + frame(0xC0, 600, 800, 3) + sos, "c0:600x800x3"},
        {"behind a DHT, whose marker lies among the frame markers", soi + dht + frame(0xC1, 200, 300, 1) + sos,
         "c1:200x300x1"},
        {"arithmetic, behind fill bytes", soi + "\xFF\xFF" + frame(0xC9, 16, 16, 3), "c9:16x16x3"},
        {"behind junk, skipped as libjpeg skips it", soi + "junk" + app0 + frame(0xC2, 8, 8, 1), "c2:8x8x1"},
        {"behind an APP segment with a length below 2", soi + s({0xFF, 0xE1, 0, 1}) + frame(0xC0, 8, 8, 1), "c0:8x8x1"},
        {"behind a DQT with a length below 2", soi + s({0xFF, 0xDB, 0, 1}) + frame(0xC0, 8, 8, 1), "none"},
        {"only after the scan", soi + app0 + sos + frame(0xC0, 8, 8, 1), "none"},
        {"only after the end", soi + s({0xFF, 0xD9}) + frame(0xC0, 8, 8, 1), "none"},
        {"a frame header shorter than its fields", soi + s({0xFF, 0xC0, 0, 7, 8, 0, 8, 0, 8}), "none"},
        {"fewer component bytes than components", soi + frame(0xC0, 8, 8, 3, -1), "none"},
        {"more component bytes than components", soi + frame(0xC0, 8, 8, 1, 2), "none"},
        {"no components", soi + frame(0xC0, 8, 8, 0), "none"},
        {"no height", soi + frame(0xC0, 0, 8, 1), "none"},
        {"no width", soi + frame(0xC0, 8, 0, 1), "none"},
        {"truncated before the frame ends", soi + frame(0xC0, 8, 8, 3).substr(0, 10), "none"},
        {"no SOI", frame(0xC0, 8, 8, 1), "none"},
    };
    for (const frame_case& c : cases) {
        lv::jpeg_marker_walker walker(reinterpret_cast<const unsigned char*>(c.stream.data()), c.stream.size());
        const auto found = walker.first_frame();
        // The text stays "none" when no frame is found. Otherwise payload byte 0 is the precision,
        // so the height starts at 1: bytes 2 and 88 give 2 x 256 + 88 = 600.
        char text[40] = "none";
        if (found)
            std::snprintf(text, sizeof text, "%02x:%dx%dx%d", found->marker, found->payload[1] << 8 | found->payload[2],
                          found->payload[3] << 8 | found->payload[4], found->payload[5]);
        EXPECT_STREQ(text, c.found) << c.what;
    }
}

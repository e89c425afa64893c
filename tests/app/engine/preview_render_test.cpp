/*
 * Renders small pixel arrays through render_preview_rows and compares the resulting 32-bit pixels
 * with exact values, apart from one test that allows rounding. The fixture supplies tables that
 * leave colours alone, so a test changes just the table or switch it is about and any other
 * difference shows. Its render() covers the plain mapping, while the tests of offsets, scales and
 * readable rectangles set up their own mapping and target. The last test runs every stage with
 * random tables and compares digests, so its results depend on the seed and on the order of the
 * random draws.
 */
#include "engine/preview_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using pixels = std::vector<std::uint32_t>;

lv::image_access_argb32 view_of(pixels& p, int width)
{
    // The view points into the vector, so the vector must outlive it and must not be resized
    // meanwhile. The height is a whole-number division, so the size has to be a multiple of the
    // width.
    return {reinterpret_cast<lv::pixel_argb*>(p.data()), width, static_cast<int>(p.size()) / width, 0};
}

// A display table whose entry of colour i is entry(i).
template <typename F> display_table table_of(F entry)
{
    display_table table;
    // The table hands over pixels that already hold their own colour, and the function overwrites
    // them in place. The mask drops the alpha, so that entry() receives the plain colour index.
    // The entry function is captured by value, which keeps the filler usable after table_of has
    // returned.
    EXPECT_TRUE(table.assign([entry](lv::pixel_argb* pixels, std::uint32_t count) {
        for (std::uint32_t k = 0; k < count; ++k)
            pixels[k] = lv::pixel_argb(entry(pixels[k].value() & 0xFFFFFFu));
    }));
    return table;
}

// The tables of a render: identity curves and LUTs, and a display table that is the identity unless changed.
struct fixture
{
    lv::lut_rgba_variable general{32, false};
    lv::lut_rgba_variable blend{32, false};
    lv::lut_rgba_variable match{32, false};
    std::vector<unsigned char> curve = std::vector<unsigned char>(256);
    display_table display = table_of([](std::uint32_t i) { return 0xFF000000u + i; });

    fixture()
    {
        // Each LUT has its own value range: 65535 for the log conversion, 1 for the saturation
        // blend and 255 for the match. An identity with the wrong top value would scale colours
        // instead of keeping them.
        general.set_identity(65535.0f);
        blend.set_identity(1.0f);
        match.set_identity(255.0f);
        for (int i = 0; i < 256; ++i)
            curve[std::size_t(i)] = static_cast<unsigned char>(i);
    }

    preview_render_tables tables() const
    {
        // The result holds pointers to the fixture's members, so it must not outlive the fixture.
        // As it is made anew for each render, a test can refill a LUT or assign another display
        // table between two renders.
        preview_render_tables t;
        t.general = &general;
        t.curves[0] = t.curves[1] = t.curves[2] = curve.data();
        t.saturation_blend = &blend;
        t.before_after = &match;
        t.display = &display;
        return t;
    }

    // One row of the source at scale 1, the whole source readable.
    pixels render(pixels source, const preview_render_switches& switches, int width = -1)
    {
        const int w = width < 0 ? static_cast<int>(source.size()) : width;
        // The odd fill value makes a pixel that was never written stand out from black, white and
        // the background.
        pixels target(source.size(), 0x12345678u);
        preview_render_mapping mapping;
        mapping.source_rect = QRect(0, 0, w, static_cast<int>(source.size()) / w);
        // The last row is inclusive, hence the height minus one.
        render_preview_rows(view_of(source, w), view_of(target, w), 0, static_cast<int>(source.size()) / w - 1, mapping,
                            switches, tables());
        return target;
    }
};

void fill_lut(lv::lut_rgba_variable& lut, float value)
{
    for (std::size_t i = 0; i < lut.entry_count(); ++i)
        lut.entries()[i] = {value, value, value, 1.0f};
}

TEST(preview_render, strength_weight_follows_the_fader)
{
    // The weight is the share of the source in 1/1024: strength 33 leaves 0.67 * 1024 = 686.08,
    // cut to 686. Strengths outside 0 to 100 are held at the ends, so -5 gives 1024 and 150 gives
    // 0.
    const std::vector<std::pair<float, int>> cases = {{100, 0}, {0, 1024}, {33, 686}, {50, 512}, {-5, 1024}, {150, 0}};
    for (const auto& [strength, d] : cases)
        EXPECT_EQ(strength_weight(strength), d) << strength;
}

// Whenever nothing changes the colour, every byte of every pixel stays as it was, the alpha included.
TEST(preview_render, unchanged_colours_keep_their_exact_bytes)
{
    fixture f;
    pixels source;
    // Alpha and red rise, green falls and blue steps by 7 modulo 256, so each of the four channels
    // takes all 256 values. For v = 1 the pixel is 0x0101FE07.
    for (std::uint32_t v = 0; v < 256; ++v)
        source.push_back(v << 24 | v << 16 | (255 - v) << 8 | (v * 7 % 256));
    struct switch_case
    {
        const char* name;
        preview_render_switches switches;
    };
    preview_render_switches off;
    preview_render_switches match_without_strength;
    match_without_strength.match = true;
    match_without_strength.harmonize = true;
    // A weight of 1024 is all source, so the match must leave no trace even though its switch is
    // on.
    match_without_strength.strength_d = 1024;
    preview_render_switches match_off_with_strength;
    // A strength without the match switch must not start any mixing.
    match_off_with_strength.strength_d = 686;
    preview_render_switches identity_display;
    identity_display.display_correction = true;
    for (const switch_case& c : {switch_case{"all off", off}, switch_case{"strength 0", match_without_strength},
                                 switch_case{"match off, strength 33", match_off_with_strength},
                                 switch_case{"identity display table", identity_display}})
        EXPECT_EQ(f.render(source, c.switches), source) << c.name;
}

TEST(preview_render, strength_mixes_linearly_between_source_and_match)
{
    fixture f;
    fill_lut(f.match, 255.0f); // every colour matches to white
    struct mix_case
    {
        float strength;
        unsigned char expected;
    };
    // From black to white the result is 255 * (1024 - d) / 1024, cut to a whole number: strength
    // 50 gives 127.5 and so 127, strength 33 gives 255 * 338 / 1024 = 84.2 and so 84.
    for (const mix_case c : {mix_case{100, 255}, mix_case{50, 127}, mix_case{33, 84}, mix_case{0, 0}}) {
        preview_render_switches s;
        s.match = true;
        s.strength_d = strength_weight(c.strength);
        const pixels out = f.render({0xFF000000u}, s);
        // Multiplying by 0x010101 copies the byte into blue, green and red: 84 is 0x54 and becomes
        // 0x545454.
        EXPECT_EQ(out[0], 0xFF000000u | std::uint32_t(c.expected) * 0x010101u) << c.strength;
    }
}

TEST(preview_render, values_beyond_the_byte_range_are_clamped_before_the_display_table)
{
    fixture f;
    preview_render_switches s;
    s.match = true;
    s.display_correction = true;
    // The display table is indexed by the packed colour bytes, so a channel outside 0 to 255 would
    // pick the entry of another colour. NaN has to end as 0 and infinity as 255.
    for (const auto& [value, expected] :
         std::vector<std::pair<float, std::uint32_t>>{{1000.0f, 0xFFFFFFFFu},
                                                      {-50.0f, 0xFF000000u},
                                                      {std::numeric_limits<float>::quiet_NaN(), 0xFF000000u},
                                                      {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu}}) {
        fill_lut(f.match, value);
        EXPECT_EQ(f.render({0xFF808080u}, s)[0], expected) << value;
    }
}

TEST(preview_render, display_table_replaces_the_colour_and_keeps_the_alpha)
{
    fixture f;
    // The entries carry alpha 0x11, which must not reach the output. Colour 0x102030 becomes its
    // complement 0xEFDFCF, and the pixel keeps its own alpha 0x4D.
    f.display = table_of([](std::uint32_t i) { return 0x11000000u | (~i & 0xFFFFFFu); });
    preview_render_switches s;
    s.display_correction = true;
    EXPECT_EQ(f.render({0x4D102030u, 0x00FFFFFFu}, s), (pixels{0x4DEFDFCFu, 0x00000000u}));
    // With the switch off, the table is still passed in but must not be applied.
    s.display_correction = false;
    EXPECT_EQ(f.render({0x4D102030u}, s), pixels{0x4D102030u});
}

TEST(preview_render, hatching_marks_white_black_and_clipped_pixels_in_diagonal_stripes)
{
    fixture f;
    preview_render_switches s;
    s.hatching = true;
    // A quarter of the channel remains and three quarters come from the tint, cut to a whole
    // number: 50 towards 1 gives 12.5 + 191.25 = 203.75, so 203. The mix of double and float steps
    // matters, because a result close to a whole number could otherwise be cut to its neighbour.
    const auto tint = [](int byte, double towards) {
        return static_cast<std::uint32_t>(
            static_cast<float>(0.25 * static_cast<double>(static_cast<float>(byte) / 255.0f) + 0.75 * towards) *
            255.0f);
    };
    const std::uint32_t red_tint = 0xFF000000u | tint(255, 1) << 16 | tint(100, 0) << 8 | tint(50, 0);
    const std::uint32_t green_tint = 0xFF000000u | tint(255, 0) << 16 | tint(100, 1) << 8 | tint(50, 0);
    const std::uint32_t blue_tint = 0xFF000000u | tint(255, 0) << 16 | tint(100, 0) << 8 | tint(50, 1);
    struct stripe_case
    {
        std::uint32_t colour;
        std::vector<std::uint32_t> by_stripe; // the result for k = (x + y) / 3 = 0 to 4
    };
    // White and black are marked on even stripes and unchanged on odd ones. A colour with one
    // channel at 255 cycles through red, green and blue tints, so stripe 3 repeats stripe 0. The
    // last colour has no channel at a limit and stays as it is.
    const std::vector<stripe_case> cases = {
        {0xFFFFFFFFu, {0xFFFF0000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFFFFFFFFu, 0xFFFF0000u}},
        {0xFF000000u, {0xFF7F0000u, 0xFF000000u, 0xFF7F0000u, 0xFF000000u, 0xFF7F0000u}},
        {0xFFFF6432u, {red_tint, green_tint, blue_tint, red_tint, green_tint}},
        {0xFF806432u, pixels(5, 0xFF806432u)},
    };
    for (const stripe_case& c : cases) {
        // Two rows of twelve: the stripes run diagonally, so row 1 is row 0 shifted by one pixel.
        const pixels out = f.render(pixels(24, c.colour), s, 12);
        // The largest x + y is 11 + 1 = 12, which gives stripe 4, the last of the five listed.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 12; ++x)
                EXPECT_EQ(out[std::size_t(y * 12 + x)], c.by_stripe[std::size_t((x + y) / 3)])
                    << std::hex << c.colour << " at " << x << ", " << y;
    }
}

TEST(preview_render, pixels_outside_the_source_get_the_background)
{
    fixture f;
    // Each source pixel has its own value, so the expected lists show which source position every
    // target pixel was read from.
    pixels source = {0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u};
    struct mapping_case
    {
        const char* name;
        float offset_x;
        float scale;
        QRect source_rect;
        pixels expected;
    };
    const std::uint32_t bg = preview_background;
    // With offset -2.5, target pixels 0 to 5 read positions -2.5, -1.5, -0.5, 0.5, 1.5 and 2.5.
    // Cutting towards zero makes -0.5 and 0.5 both position 0, so source[0] appears twice. The
    // scale counts source pixels per target pixel: 0.5 shows each one twice. The rectangle only
    // limits what may be read and does not shift the positions, and a larger one must not lead to
    // reads beyond the source.
    const std::vector<mapping_case> cases = {
        {"scrolled left of the image (positions truncate toward zero)",
         -2.5f,
         1.0f,
         QRect(0, 0, 4, 1),
         {bg, bg, source[0], source[0], source[1], source[2]}},
        {"scrolled right of the image", 2.0f, 1.0f, QRect(0, 0, 4, 1), {source[2], source[3], bg, bg, bg, bg}},
        {"half scale",
         0.0f,
         0.5f,
         QRect(0, 0, 4, 1),
         {source[0], source[0], source[1], source[1], source[2], source[2]}},
        {"visible part only", 0.0f, 1.0f, QRect(1, 0, 2, 1), {bg, source[1], source[2], bg, bg, bg}},
        {"rectangle larger than the source",
         0.0f,
         1.0f,
         QRect(-5, -5, 50, 50),
         {source[0], source[1], source[2], source[3], bg, bg}},
        {"no position", std::numeric_limits<float>::quiet_NaN(), 1.0f, QRect(0, 0, 4, 1), pixels(6, bg)},
    };
    for (const mapping_case& c : cases) {
        pixels target(6, 0u);
        preview_render_mapping mapping;
        mapping.offset_x = c.offset_x;
        mapping.scale = c.scale;
        mapping.source_rect = c.source_rect;
        render_preview_rows(view_of(source, 4), view_of(target, 6), 0, 0, mapping, {}, f.tables());
        EXPECT_EQ(target, c.expected) << c.name;
    }

    // A transform of scale 0 renders nothing at all.
    pixels target(6, 0x12345678u);
    preview_render_mapping infinite;
    // As the mapping's scale is source pixels per target pixel, a view shrunk to 0 arrives here as
    // infinity. The target must then keep its old contents and not even receive the background.
    infinite.scale = std::numeric_limits<float>::infinity();
    infinite.source_rect = QRect(0, 0, 4, 1);
    render_preview_rows(view_of(source, 4), view_of(target, 6), 0, 0, infinite, {}, f.tables());
    EXPECT_EQ(target, pixels(6, 0x12345678u));
}

TEST(preview_render, rows_outside_the_readable_rectangle_get_the_background)
{
    // Four rows of two pixels; only rows 1 and 2 are readable. Rows above and below the rectangle
    // (and the rows scrolled above the image) are the background, not the source's rows.
    fixture f;
    pixels source = {0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u,
                     0xFF050505u, 0xFF060606u, 0xFF070707u, 0xFF080808u};
    const std::uint32_t bg = preview_background;
    struct row_case
    {
        const char* name;
        float offset_y;
        pixels expected;
    };
    // Target row y reads source row y + offset_y, and only source rows 1 and 2 may be shown. With
    // offset 1 they land in target rows 0 and 1, with offset -1 in target rows 2 and 3.
    const row_case cases[] = {
        {"unscrolled", 0.0f, {bg, bg, source[2], source[3], source[4], source[5], bg, bg}},
        {"scrolled down by one row", 1.0f, {source[2], source[3], source[4], source[5], bg, bg, bg, bg}},
        {"scrolled above the image", -1.0f, {bg, bg, bg, bg, source[2], source[3], source[4], source[5]}},
    };
    for (const row_case& c : cases) {
        pixels target(8, 0u);
        preview_render_mapping mapping;
        mapping.offset_y = c.offset_y;
        mapping.source_rect = QRect(0, 1, 2, 2);
        render_preview_rows(view_of(source, 2), view_of(target, 2), 0, 3, mapping, {}, f.tables());
        EXPECT_EQ(target, c.expected) << c.name;
    }
}

TEST(preview_render, log_conversion_and_match_with_identity_tables_stay_close)
{
    fixture f;
    pixels source;
    for (std::uint32_t v = 0; v < 256; v += 5)
        source.push_back(0xFF000000u | v << 16 | (255 - v) << 8 | (v / 2));
    preview_render_switches s;
    s.log_conversion = true;
    s.match = true;
    s.harmonize = true;
    const pixels out = f.render(source, s);
    for (std::size_t i = 0; i < source.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>(source[i] >> shift & 0xFF);
            const int b = static_cast<int>(out[i] >> shift & 0xFF);
            // Passing through float tables can move a byte by one step even when the tables are
            // identities, so exact equality would be too strict here.
            EXPECT_LE(std::abs(a - b), 1) << i;
        }
}

// FNV-1a over the pixels' bytes.
std::uint64_t digest(const pixels& p)
{
    std::uint64_t h = 14695981039346656037ull;
    // Bytes are taken by shifting, lowest first, so the digest does not depend on the byte order
    // of the machine. The product wraps modulo 2^64, as the hash expects.
    for (std::uint32_t v : p)
        for (int shift = 0; shift < 32; shift += 8) {
            h ^= v >> shift & 0xFFu;
            h *= 1099511628211ull;
        }
    return h;
}

// Every entry of the table from the generator's raw bits: lo..hi in steps of (hi - lo) / 2^16.
void fill_random(lv::lut_rgba_variable& lut, std::mt19937& rng, float lo, float hi)
{
    const float step = (hi - lo) / 65536.0f;
    for (std::size_t i = 0; i < lut.entry_count(); ++i) {
        lv::lut_rgba_variable::entry& e = lut.entries()[i];
        // Blue, green, red and alpha are drawn in separate statements because their order fixes
        // the table's contents. The C++ standard defines the raw output of mt19937 but not how its
        // distributions compute theirs, so raw bits give the same table with every standard
        // library.
        e.blue = lo + static_cast<float>(rng() >> 16) * step;
        e.green = lo + static_cast<float>(rng() >> 16) * step;
        e.red = lo + static_cast<float>(rng() >> 16) * step;
        e.alpha = static_cast<float>(rng() >> 16);
    }
}

// The whole pipeline on a fixed image with tables that change every colour, reach beyond their value
// ranges (so later lookups extrapolate and bytes clip) and hold a NaN and an infinity: the rendered
// bytes are pinned (digests of the straightforward per-pixel pipeline), so any change to the
// arithmetic shows, on both lookup paths.
TEST(preview_render, pipeline_output_is_pinned_on_a_fixture)
{
    // One generator feeds the LUTs, the curves and the source in turn. One more or one fewer draw
    // anywhere shifts all later values and changes the digests.
    std::mt19937 rng(2024);
    lv::lut_rgba_variable general(32);
    fill_random(general, rng, -800.0f, 67000.0f);
    // Black and white leave the log conversion below 0 and above 1.
    general.at(0, 0, 0) = {-800.0f, -800.0f, -800.0f, 1.0f};
    general.at(31, 31, 31) = {67000.0f, 67000.0f, 67000.0f, 1.0f};
    lv::lut_rgba_variable blend(17);
    fill_random(blend, rng, -0.08f, 1.08f);
    blend.at(16, 16, 16).red = std::numeric_limits<float>::quiet_NaN();
    blend.at(0, 0, 0).green = std::numeric_limits<float>::infinity();
    lv::lut_rgba_variable match(33);
    fill_random(match, rng, -30.0f, 290.0f);
    std::vector<unsigned char> curves[3];
    // The flat ends at 0 and 255 produce many clipped channels. Only indices 48 to 207 draw from
    // the generator, 160 numbers for each curve.
    for (auto& curve : curves)
        for (int i = 0; i < 256; ++i)
            curve.push_back(i < 48 ? 0 : i > 207 ? 255 : static_cast<unsigned char>(rng() >> 24));
    // The product wraps at 32 bits and its upper 24 bits become the colour, so neighbouring
    // indices get very different entries: index 1 gives 0xFF9E3779.
    const display_table display = table_of([](std::uint32_t i) { return 0xFF000000u | ((i * 2654435761u) >> 8); });
    preview_render_tables tables;
    tables.general = &general;
    for (int c = 0; c < 3; ++c)
        tables.curves[c] = curves[c].data();
    tables.saturation_blend = &blend;
    tables.before_after = &match;
    tables.display = &display;

    // Random pixels with runs of white, black and one clipped channel, so that hatching meets every case.
    const int source_width = 1021;
    const int source_height = 37;
    pixels source(std::size_t(source_width) * source_height);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const std::uint32_t special[] = {0xFFFFFFFFu, 0x80000000u, 0xC0FF2040u};
        // Of every 50 pixels, the first is white, the second black, the third has red at 255, and
        // the other 47 are random. As 1021 is not a multiple of 50, the special pixels shift from
        // row to row and meet different stripes.
        source[i] = i % 50 < 3 ? special[i % 50] : static_cast<std::uint32_t>(rng());
    }

    struct pinned_case
    {
        const char* name;
        bool log_conversion, match, harmonize, hatching, display_correction;
        float strength;
        float offset_x, offset_y, scale;
        std::uint64_t digest;
    };
    // With offset_y -1.25 and scale 1, target row 0 reads row -1 and is background, while rows 1
    // and 2 read -0.25 and 0.75 and both show source row 0.
    const pinned_case cases[] = {
        {"all on", true, true, true, true, true, 80, -5.5f, -1.25f, 1.0f, 13295779117005605718ull},
        {"log conversion and hatching", true, false, false, true, false, 100, -5.5f, -1.25f, 1.0f,
         11921328975449506563ull},
        {"match at strength 33", false, true, false, false, false, 33, 0.0f, 0.0f, 0.5f, 1534314259209710597ull},
        {"full match with display table", true, true, true, false, true, 100, 3.0f, 0.0f, 0.75f,
         13822576348621656998ull},
    };
    for (const pinned_case& c : cases) {
        preview_render_switches s;
        s.log_conversion = c.log_conversion;
        s.match = c.match;
        s.harmonize = c.harmonize;
        s.hatching = c.hatching;
        s.display_correction = c.display_correction;
        s.strength_d = strength_weight(c.strength);
        preview_render_mapping mapping;
        mapping.offset_x = c.offset_x;
        mapping.offset_y = c.offset_y;
        mapping.scale = c.scale;
        // Columns 2 to 1014 are readable, so source columns 0, 1 and 1015 to 1020 must come out as
        // background.
        mapping.source_rect = QRect(2, 0, source_width - 8, source_height);
        // SSE4.1, AVX2 and AVX-512 lookups, each where the processor has it.
        for (int path = 0; path < 3; ++path) {
            // Path 0 asks for neither extension, path 1 for AVX2 alone and path 2 for both. A path
            // is skipped when a returned state differs from the one asked for.
            if (lv::lut_rgba_variable::use_avx2(path > 0) != (path > 0) ||
                lv::lut_rgba_variable::use_avx512(path > 1) != (path > 1))
                continue;
            // Wider and taller than the source, so that every edge of it shows.
            const int target_width = source_width + 9;
            pixels target(std::size_t(target_width) * (source_height + 2), 0u);
            render_preview_rows(view_of(source, source_width), view_of(target, target_width), 0, source_height + 1,
                                mapping, s, tables);
            const char* const path_names[] = {" (SSE4.1)", " (AVX2)", " (AVX-512)"};
            // All paths must reach the same digest, so the lookups have to agree to the last bit
            // of the output. EXPECT lets the loop continue after a mismatch, so the settings below
            // are still restored.
            EXPECT_EQ(digest(target), c.digest) << c.name << path_names[path];
        }
    }
    // The lookup choice is shared by the whole process, so it is switched back on for tests that
    // run later.
    lv::lut_rgba_variable::use_avx2(true);
    lv::lut_rgba_variable::use_avx512(true);
}

} // namespace

// Rotation about the image centre by inverse mapping, in row bands of the result; sample
// coordinates are clamped into the source, each axis by itself, so the border repeats.

#include "lv/image/rotated.h"

#include "lv/foundation/simd_availability.h"
#include "lv/foundation/timer.h"
#include "lv/image/simd_kernel_support.h"

#include <cstring>

namespace lv {

namespace {

using simd::grid;

// One band kernel call's constants.
struct turn
{
    // Every band reads these pixels at the same time and none writes them, so the bands need no
    // lock on the source.
    grid source;
    int bpp;
    // The centre is half the size, not half of the last index: a 4 x 4 image turns about (2, 2).
    float sin_t, cos_t, cx, cy;
    bool interpolate;
};

// How the float blend settles a half: away takes 2.5 to 3, even takes it to 2. Nearest sampling
// and the three-byte rule do not look at it.
enum class rounding
{
    even,
    away
};

// Limits an index to 0 to n - 1: with n = 10, -3 gives 0 and 10 gives 9. It needs n >= 1, which
// rotate ensures by returning early for empty images.
inline int clamp_to(int v, int n)
{
    return v < 0 ? 0 : (v >= n ? n - 1 : v);
}

inline unsigned char to_byte(float v, rounding mode)
{
    // The float is limited to -1 to 256 before the conversion, because converting a float that
    // does not fit an int is undefined.
    if (mode == rounding::away)
        return simd::clamp_byte(int(std::round(std::min(std::max(v, -1.0f), 256.0f))));
    return simd::round_to_byte(std::min(std::max(v, -1.0f), 256.0f));
}

// r(t) of the three-byte rule: 0.5 added in double precision, then truncated.
inline int half_up(float t)
{
    // For t >= 0 only, since truncation goes towards zero. The double matters just below a half:
    // 0.49999997f + 0.5f rounds up to 1 in float, while the double sum stays below 1 and gives 0.
    return int(double(t) + 0.5);
}

// One result pixel from the sample point (sx, sy). several: the pixel belongs to a step of
// several pixels (nearest rounds to even there and truncates otherwise).
void sample(const turn& t, float sx, float sy, bool several, rounding mode, bool three_byte_rule, unsigned char* out)
{
    const grid& s = t.source;
    const int B = t.bpp;
    if (!t.interpolate) {
        // The fraction decides which column is read: 10.6 takes column 11 inside a step and column
        // 10 for a single pixel. Clamping comes after the conversion, so coordinates outside the
        // image end on the border pixel.
        const int x = several ? _mm_cvtss_si32(_mm_set_ss(sx)) : _mm_cvttss_si32(_mm_set_ss(sx));
        const int y = several ? _mm_cvtss_si32(_mm_set_ss(sy)) : _mm_cvttss_si32(_mm_set_ss(sy));
        std::memcpy(out, s.row(clamp_to(y, s.height)) + std::ptrdiff_t(clamp_to(x, s.width)) * B, std::size_t(B));
        return;
    }
    // Floor rather than truncation, so that the fraction also counts upwards left of the image: sx
    // = -0.25 gives x0 = -1 and fx = 0.75.
    const float x0f = std::floor(sx);
    const float y0f = std::floor(sy);
    const float fx = sx - x0f;
    const float fy = sy - y0f;
    const int x0 = int(x0f);
    const int y0 = int(y0f);
    // Byte offsets of the two columns. One is added before clamping, so at x0 = -1 both are column
    // 0 and at x0 = width - 1 both are the last column; the weights then blend a pixel with
    // itself.
    const int xa = clamp_to(x0, s.width) * B;
    const int xb = clamp_to(x0 + 1, s.width) * B;
    const unsigned char* top = s.row(clamp_to(y0, s.height));
    const unsigned char* bottom = s.row(clamp_to(y0 + 1, s.height));
    for (int c = 0; c < B; ++c) {
        const float tl = top[xa + c], tr = top[xb + c], bl = bottom[xa + c], br = bottom[xb + c];
        if (three_byte_rule) {
            // Blends down the columns first, then across, and rounds each product by itself. Two
            // rounded halves can pass the byte range: 255 and 255 at fy = 0.5 give 128 + 128 =
            // 256, hence the limit of 255.
            const int left = std::min(half_up(tl * (1.0f - fy)) + half_up(bl * fy), 255);
            const int right = std::min(half_up(tr * (1.0f - fy)) + half_up(br * fy), 255);
            out[c] = static_cast<unsigned char>(
                std::min(half_up(float(left) * (1.0f - fx)) + half_up(float(right) * fx), 255));
        } else {
            // The weights stay in float and only the final sum is rounded. blend8 groups the terms
            // in the same way; keep the two alike.
            const float v = (1.0f - fx) * ((1.0f - fy) * tl + fy * bl) + fx * ((1.0f - fy) * tr + fy * br);
            out[c] = to_byte(v, mode);
        }
    }
}

// SSE kernel: four coordinate pairs per step, pixels read one by one; the pixels after the
// last whole step one at a time.
void band_sse(const turn& t, const grid& result, QRect band)
{
    const bool three = t.bpp == 3;
    const __m128 sin_v = _mm_set1_ps(t.sin_t), cos_v = _mm_set1_ps(t.cos_t);
    const __m128 cx_v = _mm_set1_ps(t.cx), cy_v = _mm_set1_ps(t.cy);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        // The row's share of the inverse turn, constant along the row: sx = cx + d * cos + a and
        // sy = cy + b - d * sin, where d is x - cx. With sin 1, cos 0 and centre (2, 2), result
        // pixel (3, 1) reads source (1, 1).
        const float a = (float(y) - t.cy) * t.sin_t;
        const float b = (float(y) - t.cy) * t.cos_t;
        unsigned char* out = result.row(y);
        int x = band.left();
        // QRect's right edge is inclusive, so a step needs x + 3 inside it. Columns 0 to 9 take
        // steps at 0 and 4 and leave 8 and 9 to the loop below.
        for (; x + 3 <= band.right(); x += 4) {
            const __m128 d = _mm_sub_ps(_mm_setr_ps(float(x), float(x + 1), float(x + 2), float(x + 3)), cx_v);
            const __m128 sx = _mm_add_ps(cx_v, _mm_add_ps(_mm_mul_ps(d, cos_v), _mm_set1_ps(a)));
            const __m128 sy = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(b), _mm_mul_ps(d, sin_v)), cy_v);
            alignas(16) float xs[4], ys[4];
            // This store needs 16-byte alignment, which the alignas on the arrays provides.
            _mm_store_ps(xs, sx);
            _mm_store_ps(ys, sy);
            for (int k = 0; k < 4; ++k)
                sample(t, xs[k], ys[k], true, rounding::even, three, out + std::ptrdiff_t(x + k) * t.bpp);
        }
        for (; x <= band.right(); ++x) {
            const float d = float(x) - t.cx;
            // The brackets follow the vector lines above: float addition is not associative, and
            // another grouping could move a sample point slightly.
            const float sx = t.cx + (d * t.cos_t + a);
            const float sy = (b - d * t.sin_t) + t.cy;
            // The rounding mode takes effect only for interpolated pixels that are not three bytes
            // wide; one-byte pixels round halves away here, but to even inside a step.
            sample(t, sx, sy, false, t.bpp == 1 ? rounding::away : rounding::even, three,
                   out + std::ptrdiff_t(x) * t.bpp);
        }
    }
}

// Bilinear value of one byte position over eight pixels, rounded to even, limited to a byte.
__attribute__((target("avx2"))) inline __m256i blend8(__m256i tl, __m256i tr, __m256i bl, __m256i br, __m256 fx,
                                                      __m256 fy)
{
    // Corner values come as whole numbers 0 to 255, one per 32-bit lane; the weights are shared by
    // all channels of a pixel.
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gx = _mm256_sub_ps(one, fx);
    const __m256 gy = _mm256_sub_ps(one, fy);
    const __m256 left =
        _mm256_add_ps(_mm256_mul_ps(gy, _mm256_cvtepi32_ps(tl)), _mm256_mul_ps(fy, _mm256_cvtepi32_ps(bl)));
    const __m256 right =
        _mm256_add_ps(_mm256_mul_ps(gy, _mm256_cvtepi32_ps(tr)), _mm256_mul_ps(fy, _mm256_cvtepi32_ps(br)));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(gx, left), _mm256_mul_ps(fx, right));
    // Rounds by the processor's current mode, by default to nearest with halves to even: 2.5 gives
    // 2 and 3.5 gives 4.
    const __m256i i = _mm256_cvtps_epi32(v);
    // The caller shifts this value into one byte of a lane, so anything outside 0 to 255 would
    // spill into other channels.
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// AVX2 kernel: eight pixels per step with gathers (one- and four-byte pixels); three-byte
// pixels and the pixels after the last whole step one at a time.
__attribute__((target("avx2"))) void band_avx2(const turn& t, const grid& result, QRect band)
{
    const grid& s = t.source;
    const int B = t.bpp;
    const __m256 sin_v = _mm256_set1_ps(t.sin_t), cos_v = _mm256_set1_ps(t.cos_t);
    const __m256 cx_v = _mm256_set1_ps(t.cx), cy_v = _mm256_set1_ps(t.cy);
    const __m256i max_x = _mm256_set1_epi32(s.width - 1), max_y = _mm256_set1_epi32(s.height - 1);
    const __m256i zero = _mm256_setzero_si256();
    // The row distance in gather index units: pixels for four-byte pixels, bytes otherwise. With a
    // stride of 400 bytes and B = 4 it is 100, so pixel (5, 2) has index 205 and byte offset 820.
    // For B = 4 the stride must be a multiple of four.
    const __m256i row_step = _mm256_set1_epi32(int(s.stride / (B == 4 ? 4 : 1)));
    const __m256i low = _mm256_set1_epi32(0xFF);
    const int* base = reinterpret_cast<const int*>(s.first);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const float a = (float(y) - t.cy) * t.sin_t;
        const float b = (float(y) - t.cy) * t.cos_t;
        unsigned char* out = result.row(y);
        int x = band.left();
        // Three-byte pixels leave x at the band's left edge, so the single-pixel loop below does
        // their whole row.
        if (B != 3) {
            // Adding 8 per step gives the same numbers as converting each x, since floats hold
            // whole numbers exactly up to 16777216.
            __m256 xs = _mm256_add_ps(_mm256_set1_ps(float(x)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
            for (; x + 7 <= band.right(); x += 8, xs = _mm256_add_ps(xs, _mm256_set1_ps(8.0f))) {
                const __m256 d = _mm256_sub_ps(xs, cx_v);
                const __m256 sx = _mm256_add_ps(cx_v, _mm256_add_ps(_mm256_mul_ps(d, cos_v), _mm256_set1_ps(a)));
                const __m256 sy = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(b), _mm256_mul_ps(d, sin_v)), cy_v);
                __m256i result8;
                if (!t.interpolate) {
                    const __m256i ix = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvtps_epi32(sx), zero), max_x);
                    const __m256i iy = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvtps_epi32(sy), zero), max_y);
                    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, row_step), ix);
                    result8 = B == 4 ? _mm256_i32gather_epi32(base, at, 4)
                                     : _mm256_and_si256(_mm256_i32gather_epi32(base, at, 1), low);
                } else {
                    const __m256 x0f = _mm256_floor_ps(sx);
                    const __m256 y0f = _mm256_floor_ps(sy);
                    const __m256 fx = _mm256_sub_ps(sx, x0f);
                    const __m256 fy = _mm256_sub_ps(sy, y0f);
                    // The values are already floored, so truncating changes nothing, negative ones
                    // included.
                    const __m256i x0 = _mm256_cvttps_epi32(x0f);
                    const __m256i y0 = _mm256_cvttps_epi32(y0f);
                    const __m256i one = _mm256_set1_epi32(1);
                    const __m256i xa = _mm256_min_epi32(_mm256_max_epi32(x0, zero), max_x);
                    const __m256i xb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(x0, one), zero), max_x);
                    // Row numbers are clamped before they are multiplied; afterwards they are
                    // offsets and max_y would no longer fit them.
                    const __m256i ya =
                        _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(y0, zero), max_y), row_step);
                    const __m256i yb = _mm256_mullo_epi32(
                        _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y0, one), zero), max_y), row_step);
                    const int scale_bytes = B == 4 ? 4 : 1;
                    __m256i tl, tr, bl, br;
                    if (scale_bytes == 4) {
                        // One gather per corner fetches all four channels of eight pixels; the
                        // loop below separates them.
                        tl = _mm256_i32gather_epi32(base, _mm256_add_epi32(ya, xa), 4);
                        tr = _mm256_i32gather_epi32(base, _mm256_add_epi32(ya, xb), 4);
                        bl = _mm256_i32gather_epi32(base, _mm256_add_epi32(yb, xa), 4);
                        br = _mm256_i32gather_epi32(base, _mm256_add_epi32(yb, xb), 4);
                    } else {
                        tl = _mm256_i32gather_epi32(base, _mm256_add_epi32(ya, xa), 1);
                        tr = _mm256_i32gather_epi32(base, _mm256_add_epi32(ya, xb), 1);
                        bl = _mm256_i32gather_epi32(base, _mm256_add_epi32(yb, xa), 1);
                        br = _mm256_i32gather_epi32(base, _mm256_add_epi32(yb, xb), 1);
                    }
                    result8 = zero;
                    for (int c = 0; c < B; ++c) {
                        // The shift instructions take one count for all lanes from the low 64
                        // bits, here 8 * c. For c = 1 a lane of 0x40302010 is shifted by 8 and
                        // masked to 0x20.
                        const __m256i sh = _mm256_set_epi64x(0, 0, 0, 8 * c);
                        const __m256i v =
                            blend8(_mm256_and_si256(_mm256_srl_epi32(tl, _mm256_castsi256_si128(sh)), low),
                                   _mm256_and_si256(_mm256_srl_epi32(tr, _mm256_castsi256_si128(sh)), low),
                                   _mm256_and_si256(_mm256_srl_epi32(bl, _mm256_castsi256_si128(sh)), low),
                                   _mm256_and_si256(_mm256_srl_epi32(br, _mm256_castsi256_si128(sh)), low), fx, fy);
                        // Puts the blended channel back in its own byte. The lanes start at zero
                        // and the channels do not overlap, so OR is enough.
                        result8 = _mm256_or_si256(result8, _mm256_sll_epi32(v, _mm256_castsi256_si128(sh)));
                    }
                }
                if (B == 4) {
                    // An unaligned store, because a band may begin at any pixel.
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + std::ptrdiff_t(x) * 4), result8);
                } else {
                    // One-byte results occupy a whole lane each and are narrowed one by one
                    // through this buffer.
                    alignas(32) std::int32_t words[8];
                    _mm256_store_si256(reinterpret_cast<__m256i*>(words), result8);
                    for (int k = 0; k < 8; ++k)
                        out[x + k] = static_cast<unsigned char>(words[k]);
                }
            }
        }
        for (; x <= band.right(); ++x) {
            const float d = float(x) - t.cx;
            const float sx = t.cx + (d * t.cos_t + a);
            const float sy = (b - d * t.sin_t) + t.cy;
            sample(t, sx, sy, false, B == 1 ? rounding::away : rounding::even, B == 3, out + std::ptrdiff_t(x) * B);
        }
    }
}

// The label names the image kind twice; any kind other than the first two must have a static
// bytes_per_pixel().
template <typename Impl> std::string timer_name()
{
    std::string kind;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        kind = "lv::image_freeimage";
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        kind = "lv::image_crossbreed";
    else
        kind = "lv::image_simple<" + std::to_string(Impl::bytes_per_pixel()) + ">";
    return "lv::image_unified<Impl> lv::image_unified<" + kind + ">::rotated(float, bool) const [Impl = " + kind + "]";
}

// The body shared by the three entry points, which differ only in the avx2 argument. The result
// keeps the source's size: corners turned past the edge are cut off, and uncovered places repeat
// the border.
template <typename Impl>
image_unified<Impl> rotate(const image_unified<Impl>& source, float degrees, bool interpolate, bool avx2)
{
    const int w = source.width();
    const int h = source.height();
    const int bpp = source.bytes_per_pixel();
    timer total(timer_name<Impl>(), true, std::uint64_t(w) * std::uint64_t(h) * std::uint64_t(bpp));
    // No turn, and no defined turn for an angle that is not a number: the source as it is.
    if (degrees == 0.0f || !std::isfinite(degrees))
        return source;
    // Comes after the return for unturned images, so an angle of zero does not get here.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        if (bpp != 4 && w > 0 && h > 0)
            simd::unserved_width("rotated", "4");
    image_unified<Impl> result(w, h, false);
    if (w <= 0 || h <= 0)
        return result;
    // Empty sizes have returned already, so a null pointer here is treated as failed allocation.
    if (!simd::grid_of(result).first)
        throw std::bad_alloc();
    const float radians = float(double(degrees / 180.0f) * 3.141592653589793);
    // The cast serves to get a grid from a const image; the kernels only read through it.
    image_unified<Impl>& input = const_cast<image_unified<Impl>&>(source);
    const turn t{simd::grid_of(input), bpp,        std::sin(radians), std::cos(radians), float(w) * 0.5f,
                 float(h) * 0.5f,      interpolate};
    const grid out = simd::grid_of(result);
    // The lambda holds t and out by reference, so all bands must be finished before this function
    // returns.
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, h),
        [&t, &out, avx2](image_unified<Impl>&, QRect band) {
            if (avx2)
                band_avx2(t, out, band);
            else
                band_sse(t, out, band);
        },
        false);
    return result;
}

} // namespace

template <typename Impl>
image_unified<Impl> rotated_sse(const image_unified<Impl>& source, float degrees, bool interpolate)
{
    return rotate(source, degrees, interpolate, false);
}

// Does not check the processor: the caller must know that AVX2 is available.
template <typename Impl>
image_unified<Impl> rotated_avx2(const image_unified<Impl>& source, float degrees, bool interpolate)
{
    return rotate(source, degrees, interpolate, true);
}

template <typename Impl> image_unified<Impl> image_unified<Impl>::rotated(float degrees, bool interpolate) const
{
    return rotate(*this, degrees, interpolate, simd_availability::instance().avx2);
}

// The template bodies are in this source file, so each image kind needs its instantiations here to
// link from elsewhere.
#define LV_ROTATED(Impl)                                                                                               \
    template image_unified<Impl> rotated_sse(const image_unified<Impl>&, float, bool);                                 \
    template image_unified<Impl> rotated_avx2(const image_unified<Impl>&, float, bool);                                \
    template image_unified<Impl> image_unified<Impl>::rotated(float, bool) const;

using simple_1 = image_simple<1, unsigned char>;
using simple_3 = image_simple<3, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;
// The simple kinds go in by alias, because the comma in their template arguments would split the
// macro's argument.
LV_ROTATED(image_freeimage)
LV_ROTATED(image_crossbreed)
LV_ROTATED(simple_1)
LV_ROTATED(simple_3)
LV_ROTATED(simple_4)

} // namespace lv

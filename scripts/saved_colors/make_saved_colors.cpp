// Writes the built-in saved chart colours: for each supported chart and each camera or colour style, the
// colours the chart's patches take in that style, the chart points and an 800-pixel JPEG drawing of the chart.
// Run at build time: make_saved_colors OUTPUT_FOLDER writes the .ccsc files and saved_colors.qrc there.
//
// The chain per patch: reference colour (CIELAB, D50) -> XYZ D50 -> Bradford adaptation to D65 -> linear RGB
// of the style's gamut -> the style's transfer function (or display rendering) -> 8-bit code values.
//
// Sources of the facts typed in below:
// - ColorChecker Classic patch values: X-Rite, "ColorChecker Classic" reference values (CIELAB D50, 2 degree),
//   the set published for charts made after November 2014.
// - Bradford D50 -> D65 matrix and the CIELAB definition: CIE 15:2004; matrix as tabulated by B. Lindbloom.
// - sRGB transfer function and primaries: IEC 61966-2-1. BT.709 primaries: ITU-R BT.709-6. BT.2020 primaries:
//   ITU-R BT.2020-2. Display encoding: the inverse of the BT.1886 gamma 2.4 EOTF.
// - ARRI LogC3 (EI 800) and ALEXA Wide Gamut primaries: ARRI, "ALEXA Log C Curve - Usage in VFX" (2017).
// - Blackmagic Film Generation 5 curve and Blackmagic Wide Gamut primaries: Blackmagic Design, "Blackmagic
//   Generation 5 Color Science" white paper (2021).
// - Canon Log 2 and Canon Log 3 curves and Cinema Gamut primaries: Canon, "Canon Log Gamma Curves" and
//   "Cinema Gamut" white papers (2016-2018), as reflection-normalised, legal-range code values.
// - F-Log curve: Fujifilm, "F-Log Data Sheet" Ver.1.0; F-Gamut is the BT.2020 gamut (same data sheet).
// - REDlogFilm: RED Digital Cinema, the Cineon-based curve with the black offset 10^((95 - 685) / 300).
// - The display tone curve of the camera looks: K. Narkowicz, "ACES Filmic Tone Mapping Curve" (2016).
//
// Approximations (no published definition exists; each is named where it is used):
// - Camera looks that are vendor LUTs or in-camera styles (ARRI looks, Canon EOS styles, REDgamma4, the Fujifilm
//   film simulations, Blackmagic Video and Extended Video, iPhone video) are approximated by one documented
//   display rendering: white-balance gains, a luminance-preserving saturation, a contrast power about 18% grey,
//   the filmic tone curve above and the BT.1886 inverse gamma, with per-style parameters in the style table.
// - DRAGONcolor2 is approximated by BT.709 primaries with 10% more saturation.
// - Charts other than the ColorChecker Classic: the layouts are the patch grids and patch-to-pitch ratios of the
//   built-in chart templates; where the maker's per-patch values are not typed in here, patches take the
//   Classic's value of the same patch family (named by Classic number), neutral patches a stated L*, and the
//   remaining chromatic patches stated CIE LCh(ab) values.

#include "targets/saved_colors_file.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using vec3 = std::array<double, 3>;
using mat3 = std::array<vec3, 3>;

vec3 mul(const mat3& m, const vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

mat3 inverse(const mat3& m)
{
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0], h = m[2][1],
                 i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {vec3{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
            vec3{(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
            vec3{(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
}

// RGB -> XYZ of a gamut from its primaries and white point (chromaticities x, y).
mat3 rgb_to_xyz(const std::array<double, 8>& p)
{
    const auto column = [](double x, double y) { return vec3{x / y, 1.0, (1.0 - x - y) / y}; };
    const vec3 r = column(p[0], p[1]), g = column(p[2], p[3]), b = column(p[4], p[5]), w = column(p[6], p[7]);
    const mat3 m{vec3{r[0], g[0], b[0]}, vec3{r[1], g[1], b[1]}, vec3{r[2], g[2], b[2]}};
    const vec3 s = mul(inverse(m), w);
    mat3 out{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[row][col] = m[row][col] * s[col];
    return out;
}

// Gamut primaries R, G, B and white (x, y).
constexpr std::array<double, 8> bt709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
constexpr std::array<double, 8> bt2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
constexpr std::array<double, 8> alexa_wide_gamut{0.6840, 0.3130, 0.2210, 0.8480, 0.0861, -0.1020, 0.3127, 0.3290};
constexpr std::array<double, 8> blackmagic_wide_gamut{0.7177, 0.3171, 0.2280, 0.8616, 0.1006, -0.0820, 0.3127, 0.3290};
constexpr std::array<double, 8> canon_cinema_gamut{0.74, 0.27, 0.17, 1.14, 0.08, -0.10, 0.3127, 0.3290};

// CIELAB (D50) -> XYZ (D65) through Bradford.
vec3 lab_d50_to_xyz_d65(const vec3& lab)
{
    const double fy = (lab[0] + 16.0) / 116.0;
    const double fx = fy + lab[1] / 500.0;
    const double fz = fy - lab[2] / 200.0;
    const auto finv = [](double t) {
        const double delta = 6.0 / 29.0;
        return t > delta ? t * t * t : 3.0 * delta * delta * (t - 4.0 / 29.0);
    };
    const vec3 xyz_d50{0.96422 * finv(fx), finv(fy), 0.82521 * finv(fz)};
    const mat3 bradford{vec3{0.9555766, -0.0230393, 0.0631636}, vec3{-0.0282895, 1.0099416, 0.0210077},
                        vec3{0.0122982, -0.0204830, 1.3299098}};
    return mul(bradford, xyz_d50);
}

// Transfer functions: scene-linear (reflectance 0.18 = mid grey) -> normalised code value.
double srgb_encode(double x)
{
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
double logc3_encode(double x)
{
    return x > 0.010591 ? 0.247190 * std::log10(5.555556 * x + 0.052272) + 0.385537 : 5.367655 * x + 0.092809;
}
double blackmagic_film_gen5_encode(double x)
{
    return x >= 0.005 ? 0.08692876065491224 * std::log(x + 0.005494072432257808) + 0.5300133392291939
                      : 8.283605932402494 * x + 0.09246575342465753;
}
double legal_to_full(double v)
{
    return (64.0 + 876.0 * v) / 1023.0;
}
double canon_log2_encode(double x)
{
    x /= 0.9;
    const double v = x >= 0.0 ? 0.24136077 * std::log10(87.09937546 * x + 1.0) + 0.092864125
                              : -0.24136077 * std::log10(-87.09937546 * x + 1.0) + 0.092864125;
    return legal_to_full(v);
}
double canon_log3_encode(double x)
{
    x /= 0.9;
    double v;
    if (x < -0.014)
        v = -0.36726845 * std::log10(-x * 14.98325 + 1.0) + 0.12783901;
    else if (x <= 0.014)
        v = 1.9754798 * x + 0.12512219;
    else
        v = 0.36726845 * std::log10(x * 14.98325 + 1.0) + 0.12240537;
    return legal_to_full(v);
}
double flog_encode(double x)
{
    return x >= 0.00089 ? 0.344676 * std::log10(0.555556 * x + 0.009468) + 0.790453 : 8.735631 * x + 0.092864;
}
double redlogfilm_encode(double x)
{
    const double black = std::pow(10.0, (95.0 - 685.0) / 300.0);
    return (685.0 + 300.0 * std::log10(std::max(x * (1.0 - black) + black, 1e-10))) / 1023.0;
}

// The display rendering of the camera looks (an approximation, see the file comment).
struct look
{
    double saturation = 1.0;
    double contrast = 1.0;
    double exposure = 1.0;
    double red_gain = 1.0;
    double blue_gain = 1.0;
};

double filmic(double x)
{
    x = std::max(x, 0.0);
    return std::clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

vec3 render_look(vec3 rgb709, const look& l)
{
    rgb709[0] *= l.red_gain;
    rgb709[2] *= l.blue_gain;
    const double y = 0.2126 * rgb709[0] + 0.7152 * rgb709[1] + 0.0722 * rgb709[2];
    vec3 out{};
    for (int c = 0; c < 3; ++c) {
        double v = std::max(y + l.saturation * (rgb709[c] - y), 0.0) * l.exposure;
        v = 0.18 * std::pow(v / 0.18, l.contrast);
        out[c] = std::pow(filmic(v), 1.0 / 2.4);
    }
    return out;
}

enum class encoding
{
    colorimetric, // sRGB of the reference colour itself
    look,         // display rendering with look parameters
    logc3,
    blackmagic_film,
    canon_log2,
    canon_log3,
    flog,
    redlogfilm,
};

struct style
{
    const char* family;
    const char* profile;
    encoding kind;
    std::array<double, 8> gamut;
    look params;
};

// The 36 styles, in listing order. Look parameters are approximations (file comment).
const std::vector<style>& styles()
{
    static const std::vector<style> list{
        {"ALEXA", "ARRI 709", encoding::look, bt709, {1.0, 1.0, 0.9, 1.0, 1.0}},
        {"ALEXA", "Classic 709", encoding::look, bt709, {0.95, 0.95, 0.9, 1.0, 1.0}},
        {"ALEXA", "Commercial", encoding::look, bt709, {1.1, 1.05, 0.95, 1.02, 0.98}},
        {"ALEXA", "LCC 709", encoding::look, bt709, {0.9, 0.8, 0.9, 1.0, 1.0}},
        {"ALEXA", "Landscape", encoding::look, bt709, {1.2, 1.05, 0.9, 0.98, 1.02}},
        {"ALEXA", "Multicam ARRI 709", encoding::look, bt709, {1.05, 1.0, 0.9, 1.0, 1.0}},
        {"ALEXA", "Multicam LogC", encoding::logc3, alexa_wide_gamut, {}},
        {"ALEXA", "TV neutral", encoding::look, bt709, {1.0, 1.1, 0.95, 1.0, 1.0}},
        {"ALEXA", "TV warm", encoding::look, bt709, {1.0, 1.1, 0.95, 1.06, 0.93}},
        {"ALEXA", "Vibrant", encoding::look, bt709, {1.3, 1.05, 0.9, 1.0, 1.0}},
        {"Blackmagic", "ExtVideo", encoding::look, bt709, {0.95, 0.85, 0.85, 1.0, 1.0}},
        {"Blackmagic", "Film", encoding::blackmagic_film, blackmagic_wide_gamut, {}},
        {"Blackmagic", "Video", encoding::look, bt709, {1.0, 1.0, 0.95, 1.0, 1.0}},
        {"Canon C70", "BT709 Standard", encoding::look, bt709, {1.0, 1.0, 0.95, 1.0, 1.0}},
        {"Canon C70", "EOS Neutral", encoding::look, bt709, {0.85, 0.95, 0.9, 1.0, 1.0}},
        {"Canon C70", "EOS Standard", encoding::look, bt709, {1.1, 1.05, 0.95, 1.01, 0.99}},
        {"Canon C70", "Log2", encoding::canon_log2, canon_cinema_gamut, {}},
        {"Canon C70", "Log3", encoding::canon_log3, canon_cinema_gamut, {}},
        {"Canon C70", "Rec709", encoding::look, bt709, {1.0, 0.95, 0.95, 1.0, 1.0}},
        {"DRAGON REC709", "REDgamma4", encoding::look, bt709, {1.0, 1.1, 0.95, 1.0, 1.0}},
        {"DRAGON REC709", "REDlogFilm", encoding::redlogfilm, bt709, {}},
        {"DRAGONcolor2", "REDgamma4", encoding::look, bt709, {1.1, 1.1, 0.95, 1.0, 1.0}},
        {"DRAGONcolor2", "REDlogFilm", encoding::redlogfilm, bt709, {1.1, 1.0, 1.0, 1.0, 1.0}},
        {"Fuji", "Astia", encoding::look, bt709, {1.05, 0.95, 0.95, 1.0, 1.0}},
        {"Fuji", "Classic Chrome", encoding::look, bt709, {0.75, 1.05, 0.9, 0.98, 1.0}},
        {"Fuji", "Classic Negativ", encoding::look, bt709, {0.85, 1.15, 0.9, 1.03, 0.97}},
        {"Fuji", "Eterna", encoding::look, bt709, {0.7, 0.8, 0.9, 1.0, 1.0}},
        {"Fuji", "Eterna Bleach Bypass", encoding::look, bt709, {0.35, 1.25, 0.85, 1.0, 1.0}},
        {"Fuji", "FLog", encoding::flog, bt2020, {}},
        {"Fuji", "Pro Neg High", encoding::look, bt709, {0.9, 1.1, 0.95, 1.0, 1.0}},
        {"Fuji", "Pro Neg Standard", encoding::look, bt709, {0.85, 0.9, 0.95, 1.0, 1.0}},
        {"Fuji", "Provia", encoding::look, bt709, {1.0, 1.0, 0.95, 1.0, 1.0}},
        {"Fuji", "Velvia", encoding::look, bt709, {1.35, 1.15, 0.9, 1.0, 1.0}},
        {"Neutral", "Natural", encoding::look, bt709, {1.0, 1.0, 1.0, 1.0, 1.0}},
        {"Neutral", "Spectrometer", encoding::colorimetric, bt709, {}},
        {"iPhone", "Video Mode", encoding::look, bt709, {1.1, 1.05, 1.0, 1.02, 0.98}},
    };
    return list;
}

// The code values (0..255, red, green, blue) of a CIELAB D50 reference colour in a style.
std::array<int, 3> render(const vec3& lab, const style& s)
{
    const vec3 xyz = lab_d50_to_xyz_d65(lab);
    vec3 rgb = mul(inverse(rgb_to_xyz(s.gamut)), xyz);
    // DRAGONcolor2 approximated: 10% more saturation than BT.709.
    if (s.kind == encoding::redlogfilm && s.params.saturation != 1.0) {
        const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        for (double& c : rgb)
            c = y + s.params.saturation * (c - y);
    }
    vec3 code{};
    for (int c = 0; c < 3; ++c) {
        const double x = rgb[c];
        switch (s.kind) {
        case encoding::colorimetric:
            code[c] = srgb_encode(std::clamp(x, 0.0, 1.0));
            break;
        case encoding::logc3:
            code[c] = logc3_encode(std::max(x, 0.0));
            break;
        case encoding::blackmagic_film:
            code[c] = blackmagic_film_gen5_encode(std::max(x, 0.0));
            break;
        case encoding::canon_log2:
            code[c] = canon_log2_encode(x);
            break;
        case encoding::canon_log3:
            code[c] = canon_log3_encode(x);
            break;
        case encoding::flog:
            code[c] = flog_encode(std::max(x, 0.0));
            break;
        case encoding::redlogfilm:
            code[c] = redlogfilm_encode(std::max(x, 0.0));
            break;
        case encoding::look:
            break;
        }
    }
    if (s.kind == encoding::look)
        code = render_look(rgb, s.params);
    std::array<int, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<int>(std::lround(std::clamp(code[c], 0.0, 1.0) * 255.0));
    return out;
}

// ColorChecker Classic, patches 1 to 24 (X-Rite, CIELAB D50, charts after November 2014).
constexpr std::array<vec3, 24> classic{{
    {37.54, 14.37, 14.92},  {64.66, 19.27, 17.50},   {49.32, -3.82, -22.54}, {43.46, -12.74, 22.72},
    {54.94, 9.61, -24.79},  {70.48, -32.26, -0.37},  {62.73, 35.83, 56.50},  {39.43, 10.75, -45.17},
    {50.57, 48.64, 16.67},  {30.10, 22.54, -20.87},  {71.77, -24.13, 58.19}, {71.51, 18.24, 67.37},
    {28.37, 15.42, -49.80}, {54.38, -39.72, 32.27},  {42.43, 51.05, 28.62},  {81.80, 2.67, 80.41},
    {50.63, 51.28, -14.12}, {49.57, -29.71, -28.32}, {95.19, -1.03, 2.93},   {81.29, -0.57, 0.44},
    {66.89, -0.75, -0.06},  {50.76, -0.13, 0.14},    {35.63, -0.46, -0.48},  {20.64, 0.07, -0.46},
}};

// One patch of a chart layout, written as a token: "c7" Classic patch 7 (a neutral Classic patch, 19 to 24, is
// a white-balance point), "g50" a neutral of L* 50 (white-balance point), "h60/40/30" a chromatic patch of
// L* 60, chroma 40, hue angle 30 degrees, "-" a cell without a point.
struct patch
{
    vec3 lab{};
    bool white_balance = false;
};

bool parse_patch(const std::string& token, patch& p)
{
    if (token == "-")
        return false;
    if (token[0] == 'c') {
        const int n = std::stoi(token.substr(1));
        p.lab = classic.at(static_cast<std::size_t>(n - 1));
        p.white_balance = n >= 19;
    } else if (token[0] == 'g') {
        p.lab = {std::stod(token.substr(1)), 0.0, 0.0};
        p.white_balance = true;
    } else {
        double l = 0, c = 0, h = 0;
        std::sscanf(token.c_str() + 1, "%lf/%lf/%lf", &l, &c, &h);
        const double pi = 3.14159265358979323846;
        p.lab = {l, c * std::cos(h * pi / 180.0), c * std::sin(h * pi / 180.0)};
    }
    return true;
}

struct chart
{
    const char* name;  // first part of the entry names
    const char* cells; // rows separated by '|', cells by ' ', left to right, top to bottom
    double ratio;      // patch size / patch pitch of the card
    bool full;         // all 36 styles; otherwise only the Neutral ones the chart ships with
};

// The layouts: rows and columns of the charts' patch fields, as the built-in chart templates have them. The
// quadrilateral is fitted around the outer edges of the corner patches, so a patch centre lies at
// (column + ratio / 2) / ((columns - 1) + ratio), and likewise for rows; points in reading order.
const std::vector<chart>& charts()
{
    static const std::vector<chart> list{
        {"Checker Classic", "c1 c2 c3 c4 c5 c6|c7 c8 c9 c10 c11 c12|c13 c14 c15 c16 c17 c18|c19 c20 c21 c22 c23 c24",
         0.85, false},
        {"Checker Pass",
         "h70/20/55 h62/22/50 c1 c2 c3 c4 c5 c6|h55/25/50 h42/20/50 c7 c8 c9 c10 c11 c12|"
         "h60/45/250 h60/45/150 c13 c14 c15 c16 c17 c18|h60/45/330 h60/45/60 c19 c20 c21 c22 c23 c24",
         0.85, true},
        {"Checker SG",
         "g96 g50 g20 g96 g50 g20 g96 g50 g20 g96 g50 g20 g96 g50|"
         "g20 h60/40/0 h60/40/30 h60/40/60 h60/40/90 h60/40/120 h60/40/150 h60/40/180 h60/40/210 h60/40/240 "
         "h60/40/270 h60/40/300 h60/40/330 g96|"
         "g50 h45/50/0 h45/50/30 h45/50/60 h45/50/90 h45/50/120 h45/50/150 h45/50/180 h45/50/210 h45/50/240 "
         "h45/50/270 h45/50/300 h45/50/330 g20|"
         "g96 c1 c2 c3 c4 c5 c6 c7 c8 c9 c10 c11 c12 g50|"
         "g20 c13 c14 c15 c16 g96 g90 g85 g80 g75 c17 c18 h70/20/55 g96|"
         "g50 h62/22/50 h55/25/50 h42/20/50 h35/18/45 g70 g65 g60 g55 g50 h65/30/40 h58/28/45 h50/26/48 g20|"
         "g96 h68/18/70 h52/32/35 h44/24/55 h75/15/60 g45 g40 g35 g30 g25 h80/60/90 h70/60/100 h40/55/280 g50|"
         "g20 h75/30/0 h75/30/30 h75/30/60 h75/30/90 h75/30/120 h75/30/150 h75/30/180 h75/30/210 h75/30/240 "
         "h75/30/270 h75/30/300 h75/30/330 g96|"
         "g50 h30/45/300 h60/55/200 h55/50/165 h85/10/100 h25/10/280 h50/15/0 h50/15/120 h50/15/240 h75/25/20 "
         "h40/60/20 h65/65/85 h35/50/250 g20|"
         "g20 g96 g50 g20 g96 g50 g20 g96 g50 g20 g96 g50 g20 g96",
         0.9, false},
        {"Checker Vid Pass", "c13 c14 c15 c16 c17 c18 g96|c1 c2 c3 c4 c5 c6 g50|g100 g85 g72 g60 g48 g35 g20", 0.85,
         true},
        {"Checker Video",
         "c13 c14 c15 c16 c17 c18 g96|c1 c2 c3 c4 c5 c6 g50|c7 c8 c9 c10 c11 c12 g20|g100 g85 g72 g60 g48 g35 g10",
         0.85, true},
        {"Color Chart 13", "c1 c2 c3 c4 c5 c6|c13 c14 c15 c16 c17 c18|c7 c11 g95 g50 g20 -", 0.85, true},
        {"DSC OneShot",
         "h40/70/30 h75/75/95 h50/60/135 h60/45/200 h30/65/295 h45/65/330 h70/20/55|"
         "h62/22/50 h55/25/50 h42/20/50 g20 g50 g95 -",
         0.8, true},
        {"Gray Scale 13", "g97 g91 g85 g79 g73 g67 g61 g55 g49 g43|g38 g34 g30 g26 g22 g18 g14 g11 g8 g5", 0.85, true},
        {"Kustom Bal", "c15 c14 c13 c18 c17 c16|c1 c2 c3 c4 c5 c6|g97 g80 g65 g50 g35 g15", 0.85, true},
        {"Spyder 24", "g96 c1 c2 c3|g80 c4 c5 c6|g65 c7 c8 c9|g50 c10 c11 c12|g35 c13 c14 c15|g20 c16 c17 c18", 0.85,
         true},
        {"Spyder 48",
         "g96 c1 c2 c3 c4 c5 c6 -|g80 c7 c8 c9 c10 c11 c12 -|g65 c13 c14 c15 c16 c17 c18 -|"
         "g50 h70/20/55 h62/22/50 h55/25/50 h42/20/50 h60/45/30 - -|"
         "g35 h60/45/90 h60/45/150 h60/45/210 h60/45/270 h60/45/330 - -|"
         "g20 h40/50/0 h40/50/60 h40/50/120 h40/50/180 h40/50/240 - -",
         0.85, true},
        {"Spyder Photo",
         "g96 h70/20/55 h62/22/50 h55/25/50 h42/20/50 h65/30/40 h58/28/45 -|g80 c1 c2 c3 c4 c5 c6 -|"
         "g65 c7 c8 c9 c10 c11 c12 -|g50 c13 c14 c15 c16 c17 - -|"
         "g35 c18 h75/30/0 h75/30/60 h75/30/120 h75/30/180 - -|"
         "g20 h75/30/240 h75/30/300 h50/26/48 h35/18/45 h40/50/240 - -",
         0.85, true},
        {"YxyMaster",
         "g97 g93 g89 g85 g81 g77 g73|g69 g65 g61 g57 g53 g49 g45|g41 g37 g33 g29 g25 g20 g15|"
         "c1 c2 c3 c4 c5 c6 c7|c8 c9 c10 c11 c12 c13 c14|c15 c16 c17 - - - -",
         0.85, true},
    };
    return list;
}

struct laid_out_chart
{
    int columns = 0;
    int rows = 0;
    double ratio = 1.0;
    std::vector<int> cell;      // cell index (row * columns + column) of each point
    std::vector<patch> patches; // one per point

    // The point of a cell, relative to the quadrilateral around the corner patches' outer edges.
    QPointF position(int i) const
    {
        const double column = cell[std::size_t(i)] % columns;
        const double row = cell[std::size_t(i)] / columns;
        return QPointF((column + ratio / 2.0) / ((columns - 1) + ratio), (row + ratio / 2.0) / ((rows - 1) + ratio));
    }
};

laid_out_chart lay_out(const chart& c)
{
    laid_out_chart out;
    out.ratio = c.ratio;
    const QStringList rows = QString::fromLatin1(c.cells).split(u'|');
    out.rows = static_cast<int>(rows.size());
    for (int r = 0; r < out.rows; ++r) {
        const QStringList cells = rows[r].split(u' ', Qt::SkipEmptyParts);
        out.columns = std::max(out.columns, static_cast<int>(cells.size()));
        for (int col = 0; col < cells.size(); ++col) {
            patch p;
            if (parse_patch(cells[col].toStdString(), p)) {
                out.cell.push_back(r * 1000 + col);
                out.patches.push_back(p);
            }
        }
    }
    for (int& cell : out.cell)
        cell = (cell / 1000) * out.columns + cell % 1000;
    return out;
}

struct freeimage_deleter
{
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
struct memory_deleter
{
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};

// The chart drawn from its layout and colours: dark body, square patches, 800 pixels on the longer side.
QByteArray draw_thumbnail(const laid_out_chart& chart, const std::vector<std::array<int, 3>>& colours)
{
    // The patch field (corner patches' outer edges) with half a pitch of card around it.
    const double margin = 0.5;
    const double field_w = (chart.columns - 1) + chart.ratio;
    const double field_h = (chart.rows - 1) + chart.ratio;
    const double w_units = field_w + 2 * margin;
    const double h_units = field_h + 2 * margin;
    const double pitch = 800.0 / std::max(w_units, h_units);
    const int width = static_cast<int>(std::lround(w_units * pitch));
    const int height = static_cast<int>(std::lround(h_units * pitch));
    std::unique_ptr<FIBITMAP, freeimage_deleter> bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return QByteArray();
    const auto fill = [&](int x0, int y0, int x1, int y1, const std::array<int, 3>& rgb) {
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
            // FreeImage's row 0 is the bottom row.
            BYTE* row = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                row[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(rgb[0]);
                row[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(rgb[1]);
                row[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(rgb[2]);
            }
        }
    };
    fill(0, 0, width, height, {38, 38, 38});
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const QPointF p = chart.position(static_cast<int>(i));
        const double cx = (margin + p.x() * field_w) * pitch;
        const double cy = (margin + p.y() * field_h) * pitch;
        const double half = chart.ratio / 2.0 * pitch;
        const int x0 = static_cast<int>(std::lround(cx - half));
        const int y0 = static_cast<int>(std::lround(cy - half));
        const int x1 = static_cast<int>(std::lround(cx + half));
        const int y1 = static_cast<int>(std::lround(cy + half));
        // A lighter rim keeps the darkest patches apart from the body.
        fill(x0 - 2, y0 - 2, x1 + 2, y1 + 2, {72, 72, 72});
        fill(x0, y0, x1, y1, colours[i]);
    }
    std::unique_ptr<FIMEMORY, memory_deleter> memory(FreeImage_OpenMemory());
    if (!memory || !FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), memory.get(), 75))
        return QByteArray();
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// The file's bytes: the format's writer, plus the older point key "factor_color" the built-in files carry.
QByteArray entry_bytes(const color_chart_saved_colors_record& entry)
{
    QJsonObject top = QJsonDocument::fromJson(saved_colors_to_json(entry)).object();
    QJsonArray points = top.value(QStringLiteral("points")).toArray();
    for (int i = 0; i < points.size(); ++i) {
        QJsonObject p = points[i].toObject();
        p.insert(QStringLiteral("factor_color"), 1);
        points[i] = p;
    }
    top.insert(QStringLiteral("points"), points);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_saved_colors OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QString qrc =
        QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/color_chart_saved_colors\">\n");
    int written = 0;
    for (const chart& c : charts()) {
        const laid_out_chart layout = lay_out(c);
        for (const style& s : styles()) {
            const bool neutral = QLatin1String(s.family) == QLatin1String("Neutral");
            const bool spectrometer = neutral && QLatin1String(s.profile) == QLatin1String("Spectrometer");
            // Only the full charts come in every style; the Classic in the two neutral ones, the SG in one.
            if (!c.full && !(QLatin1String(c.name) == QLatin1String("Checker Classic") ? neutral : spectrometer))
                continue;
            color_chart_saved_colors_record entry;
            entry.name = QStringLiteral("%1 - %2 - %3")
                             .arg(QLatin1String(c.name), QLatin1String(s.family), QLatin1String(s.profile));
            entry.radius = 2.0f;
            std::vector<std::array<int, 3>> colours;
            for (std::size_t i = 0; i < layout.patches.size(); ++i) {
                const std::array<int, 3> rgb = render(layout.patches[i].lab, s);
                colours.push_back(rgb);
                lv::pixel<4, unsigned char> px;
                px.c[2] = static_cast<unsigned char>(rgb[0]);
                px.c[1] = static_cast<unsigned char>(rgb[1]);
                px.c[0] = static_cast<unsigned char>(rgb[2]);
                entry.colors.push_back(px);
                color_chart_point_new point;
                const QPointF position = layout.position(static_cast<int>(i));
                point.x = static_cast<float>(position.x());
                point.y = static_cast<float>(position.y());
                point.white_balance = layout.patches[i].white_balance;
                entry.points.push_back(point);
            }
            entry.image_after = draw_thumbnail(layout, colours);
            if (entry.image_after.isEmpty()) {
                std::fprintf(stderr, "make_saved_colors: could not encode the thumbnail of %s\n",
                             qPrintable(entry.name));
                return 1;
            }
            const QString file = entry.name + QStringLiteral(".ccsc");
            const QString error = write_saved_colors_file(folder + "/" + file, entry_bytes(entry));
            if (!error.isEmpty()) {
                std::fprintf(stderr, "make_saved_colors: %s\n", qPrintable(error));
                return 1;
            }
            qrc += QStringLiteral("    <file>%1</file>\n").arg(file.toHtmlEscaped());
            ++written;
        }
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    const QString error = write_saved_colors_file(folder + "/saved_colors.qrc", qrc.toUtf8());
    if (!error.isEmpty()) {
        std::fprintf(stderr, "make_saved_colors: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("make_saved_colors: %d entries\n", written);
    return 0;
}

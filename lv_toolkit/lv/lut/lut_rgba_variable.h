#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lv {

// Cubic 3D colour lookup table of variable edge length, looked up by trilinear interpolation.
// Entries are four floats (blue, green, red, alpha); the entry of grid point (r, g, b) lies at
// b + n * (g + n * r), so the blue index varies fastest. The value scale is the caller's.
//
// The edge length and the entries always agree: the only way to change the edge length is to
// build a new table and assign it, so readers fill a temporary and replace the table whole.
class lut_rgba_variable
{
public:
    struct alignas(16) entry
    {
        float blue = 0.0f;
        float green = 0.0f;
        float red = 0.0f;
        float alpha = 0.0f;
    };

    // Cells of the optional full 8-bit table: bytes blue, green, red, alpha.
    static constexpr std::size_t full_table_size = 256u * 256u * 256u;

    // Throws lv::exception "Edge length must be at least 2" for an edge below 2, std::bad_alloc
    // when the table cannot be allocated (or its size cannot even be represented).
    explicit lut_rgba_variable(unsigned edge_length, bool identity = false);
    lut_rgba_variable(const lut_rgba_variable& other);
    // Takes the table without copying it; the source is left empty (edge length 0, no entries), fit
    // only for assignment or destruction.
    lut_rgba_variable(lut_rgba_variable&& other) noexcept;
    lut_rgba_variable& operator=(const lut_rgba_variable& other);
    // Moving swaps, so the source stays a complete table.
    lut_rgba_variable& operator=(lut_rgba_variable&& other) noexcept;
    ~lut_rgba_variable();

    void swap(lut_rgba_variable& other) noexcept;

    unsigned edge_length() const { return edge_length_; }
    std::size_t entry_count() const { return entries_.size(); }
    entry* entries() { return entries_.data(); }
    const entry* entries() const { return entries_.data(); }

    static std::size_t index(unsigned edge_length, unsigned red, unsigned green, unsigned blue)
    {
        return blue + std::size_t(edge_length) * (green + std::size_t(edge_length) * red);
    }
    entry& at(unsigned red, unsigned green, unsigned blue) { return entries_[index(edge_length_, red, green, blue)]; }
    const entry& at(unsigned red, unsigned green, unsigned blue) const
    {
        return entries_[index(edge_length_, red, green, blue)];
    }

    const std::string& title() const { return title_; }
    void set_title(const std::string& title) { title_ = title; }

    // Every grid point becomes (b, g, r) / (n - 1) times the scale, alpha 1. On an edge-256 table the
    // full 8-bit table (when present) is cleared as well.
    void set_identity(float scale = 1.0f);

    // Trilinear lookup at coordinates 0..1 (red along the slowest axis); returns blue, green, red,
    // alpha. A coordinate above 1 extrapolates linearly from the last cell, one less than a cell
    // below 0 from the first cell. One further below 0 (or NaN) gives a negative cell index, which
    // the unsigned limit turns into the last cell: the result is meaningless, but memory is never
    // read outside the table.
    entry interpolate(float red, float green, float blue) const;
    // The same lookup for a run of colours in place: each entry's red, green and blue are the
    // coordinates and become the interpolated entry, bit for bit as interpolate() gives it. One call
    // per run saves the per-pixel call and dispatch of the single form.
    void interpolate_run(entry* colours, std::size_t count) const;
    // The same lookup for a run of colours held as three planes, in place: red[i], green[i] and blue[i]
    // are the coordinates and become the red, green and blue of the interpolated entry, bit for bit;
    // the alpha is not formed.
    void interpolate_planes(float* red, float* green, float* blue, std::size_t count) const;
    // Lookup at 8-bit coordinates 0..255; an edge-256 table returns its entry directly.
    entry interpolate_8bit(int red, int green, int blue) const;
    // Lookup at the points of a 17-point grid, coordinates 0..16; an edge-17 table returns its
    // entry directly.
    entry value_at_grid17(int red, int green, int blue) const;

    // Lookups use AVX2 where the processor has it, with the same results as the SSE4.1 path; tests
    // switch it off to check that path. Returns whether AVX2 is now in use.
    static bool use_avx2(bool allowed);
    // The run forms take eight colours a step with AVX-512 (F, DQ and VL) where the processor has it and
    // AVX2 lookups are in use, again with the same results; tests switch it off to check the AVX2 path.
    // Returns whether AVX-512 is now allowed.
    static bool use_avx512(bool allowed);

    // The JSON LUT file (.lvlut). Saving returns false when the file cannot be written. Loading
    // replaces title, edge length and entries (or the full table) only when the whole file reads
    // consistently; otherwise the LUT stays as it was and the reason goes to standard error.
    bool save_as_lvlut(const QString& path, const QString& name, const QString& program_name,
                       const QString& author_name) const;
    void load_lvlut(QString path);

    // The optional full 8-bit table: full_table_size cells of 4 bytes, 16-byte aligned.
    bool has_full_table() const { return full_table_ != nullptr; }
    std::size_t full_table_cells() const { return full_table_ ? full_table_size : 0; }
    std::uint8_t* full_table() { return full_table_.get(); }
    const std::uint8_t* full_table() const { return full_table_.get(); }
    // Replaces the full table with a fresh zeroed one; throws std::bad_alloc.
    void allocate_full_table();
    void release_full_table() { full_table_.reset(); }

private:
    struct aligned_delete
    {
        void operator()(std::uint8_t* p) const;
    };
    using full_table_ptr = std::unique_ptr<std::uint8_t[], aligned_delete>;
    static full_table_ptr new_full_table();

    unsigned edge_length_;
    std::vector<entry> entries_;
    full_table_ptr full_table_;
    std::string title_;
};

inline void swap(lut_rgba_variable& a, lut_rgba_variable& b) noexcept
{
    a.swap(b);
}

} // namespace lv

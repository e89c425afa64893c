#pragma once

#include <string>
#include <vector>

namespace lv {

// Keeps the messages FreeImage's plugins send on this thread while an instance lives (they still go to standard
// error), so that a decoder that reads a damaged file as far as it goes can be told from one that read it whole.
class freeimage_message_log
{
public:
    freeimage_message_log();
    ~freeimage_message_log();
    freeimage_message_log(const freeimage_message_log&) = delete;
    freeimage_message_log& operator=(const freeimage_message_log&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }
    // The first message that says the data ended early or is corrupt; empty when none does. A libtiff error says so
    // when it came while libtiff decoded pixels, whatever its words, and so does a libjpeg warning of corrupt data
    // that libtiff hands on meanwhile; libtiff's other messages never do.
    std::string damage() const;
    // The first of those libtiff errors and libjpeg warnings alone; empty when none came.
    const std::string& tiff_pixels_damage() const { return tiff_damage_; }

    // Called by the process-wide FreeImage message handler.
    static void record(const char* message);
    // Called by the process-wide libtiff error handler.
    static void record_tiff_error(const char* message);
    // Called by the process-wide libtiff warning handler for a warning that says the data is corrupt: kept as damage
    // when it came while libtiff decoded pixels (see tiff_pixels_decoding), dropped otherwise. Whether it was kept.
    static bool record_tiff_damage_warning(const char* message);

    // While one lives on this thread, libtiff decodes pixels (a strip, a tile): an error it reports meanwhile means
    // that the data is damaged. Its errors at other times, about directories and tags that it skips or repairs,
    // come from files that are sound but odd as often as from damaged ones.
    class tiff_pixels_decoding
    {
    public:
        tiff_pixels_decoding();
        ~tiff_pixels_decoding();
        tiff_pixels_decoding(const tiff_pixels_decoding&) = delete;
        tiff_pixels_decoding& operator=(const tiff_pixels_decoding&) = delete;
        // Whether libtiff reported an error since this one began.
        bool error_reported() const;

    private:
        unsigned errors_before_;
    };

private:
    // A message and how it is judged.
    enum class kind
    {
        judged_by_words,
        damage,
        never_damage,
    };
    void keep(const char* message, kind judged);

    freeimage_message_log* previous_;
    std::vector<std::string> messages_;
    std::vector<kind> kinds_;
    // The first libtiff pixel error or libjpeg warning, kept even past the messages kept.
    std::string tiff_damage_;
};

} // namespace lv

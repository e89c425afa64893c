#pragma once

#include "lv/image/image_freeimage.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lv {

// Decodes images in the decoder process (tonequill-decode) instead of the program's own: every reader of outside
// data but the program's own JPEG decoder. FreeImage's readers and LibRaw break on damaged files (overruns,
// assertions, divisions by zero, endless loops), and in a process of their own that costs a message, never the
// program. The decoder finds the format, checks the declared size and answers with the pixels already top-down and
// in the form the program keeps, in shared memory that the program maps without a copy.
//
// Its limits come from the file: its time from the file's size and declared pixels (a backstop no sound file
// reaches on a busy machine), its address space (outside AddressSanitizer builds) and the answer the program takes from
// the declared size. It is the first process the kernel ends when memory runs out, dies with the program, and is killed
// and reaped on every way out of a decode.
class out_of_process_decoder
{
public:
    // The helper beside the program, or the one of the build tree.
    out_of_process_decoder();

    // What a decode gave: the bitmap (scan line 0 the top row), the format's name and the decoder's word that the
    // file is truncated or damaged; or why there is no bitmap, in words a message box can show; or that the user
    // cancelled the decode (no bitmap, no failure).
    struct result
    {
        image_freeimage::bitmap_ptr bitmap;
        QString format;
        QString failure;
        QString damage;
        bool cancelled = false;
        // The time the decode was given, in milliseconds.
        int time_limit_ms = 0;
    };

    // The regular file open at descriptor, file_bytes long; name names it in messages, suffix (of its name) gives
    // the format when its content does not.
    result decode_file(int descriptor, std::uint64_t file_bytes, const QString& name, const QString& suffix) const;
    // Encoded bytes in memory.
    result decode_data(const QByteArray& bytes, const QString& name) const;

    // The time a decode may take: tens of seconds, more for a larger file and more declared pixels, without a step.
    static int time_limit_ms_for(std::uint64_t file_bytes, std::uint64_t declared_pixels);
    // The pixel bytes of the answer the program takes: enough for the declared pixels in the widest form an answer
    // has, at least a floor for small images, or from the file's size when nothing is declared.
    static std::uint64_t answer_limit_bytes_for(std::uint64_t file_bytes, std::uint64_t declared_pixels);

    // The program every decoder made from now on runs instead of the helper (tests run stand-ins); empty: the
    // helper again.
    static void set_default_program(const QString& program);

    QString program;
    // 0: time_limit_ms_for the file.
    int time_limit_ms = default_time_limit_ms;
    // The time_limit_ms every decoder starts with: 0, or a fixed limit for a run of many damaged files.
    static inline int default_time_limit_ms = 0;
    // The processor time the decoder may use, in seconds; 0: what all the machine's processors give in the longest
    // time limit, which never ends a decode before its time limit does.
    std::uint64_t cpu_seconds = 0;
    // The memory of this machine, which the decoder's limits come from; the size rule lets a load take no more, nor
    // more than the system has available when it starts.
    std::uint64_t memory_bytes;
    // Set for a caller that keeps 32-bit pixels: whether an answer of 16-bit RGBA in the format found (as in
    // result::format) with that ICC profile (null when it has none) is converted to 32 bits as it is read, as
    // image_freeimage::convert_to_32_bits would convert it.
    std::function<bool(const QString& format, const void* profile, std::size_t profile_bytes)> narrow_rgba16;

private:
    result run(int descriptor, std::uint64_t file_bytes, const QString& name, const QString& suffix) const;
};

} // namespace lv

#pragma once

#include "lv/image/image_freeimage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace lv {

// Decodes images of rarely used formats in the decoder process (tonequill-decode) instead of the program's own:
// FreeImage's readers of these formats break on damaged files (stack and heap overruns, assertions), and in a
// process of their own that costs a message, never the program. The process runs under a wall-clock time limit,
// a CPU time limit and (outside AddressSanitizer builds) an address-space limit, dies with the program, and its
// answer is checked before anything is allocated for it.
class out_of_process_decoder
{
public:
    // The helper beside the program, or the one of the build tree.
    out_of_process_decoder();

    // Whether images of the FreeImage format are decoded out of process.
    static bool decodes(int format);

    // The decoded bitmap as FreeImage's reader gives it (scan line 0 the bottom row), or null with why in failure,
    // in words a message box can show.
    image_freeimage::bitmap_ptr decode(int format, const QByteArray& bytes, QString& failure) const;

    QString program;
    int time_limit_ms = 60000;
    // The pixels of the answer at most, and the helper's address space at least: the memory the declared-size
    // check lets an image take.
    std::uint64_t memory_bytes;
};

} // namespace lv

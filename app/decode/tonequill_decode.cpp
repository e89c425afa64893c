// The decoder process: decodes one image of a rarely used format with FreeImage, away from the program, whose
// process a reader that breaks on a damaged file would otherwise take down with it.
//
// Usage: tonequill-decode FORMAT, with FORMAT a FreeImage format name ("XPM", "PSD"). The encoded file comes on
// standard input; the decoded bitmap goes to standard output as a decoded-bitmap frame, exit code 0. Any failure
// gives a non-zero exit code and a line on standard error.

#include "lv/image/decoded_bitmap_frame.h"

#include <FreeImage.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Under AddressSanitizer an allocation a damaged header asks for fails as it does under the address-space limit of
// other builds (FreeImage then refuses the file), instead of ending the decoder.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

enum exit_code
{
    exit_decoded = 0,
    exit_usage = 1,
    exit_unknown_format = 2,
    exit_not_decoded = 3,
    exit_no_output = 4,
};

void DLL_CALLCONV print_message(FREE_IMAGE_FORMAT format, const char* message)
{
    const char* name = format == FIF_UNKNOWN ? "FreeImage" : FreeImage_GetFormatFromFIF(format);
    std::fprintf(stderr, "%s: %s\n", name ? name : "FreeImage", message ? message : "");
}

bool read_all(int descriptor, std::vector<unsigned char>& bytes)
{
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0)
            return false;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

bool write_all(int descriptor, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            return false;
        written += std::size_t(count);
    }
    return true;
}

// Ends without the exit handlers: what FreeImage leaves allocated after a failed decode is the process's to drop,
// and a leak report would turn a clean answer into a failure.
[[noreturn]] void finish(int code)
{
    std::fflush(stderr);
    _exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tonequill-decode FORMAT < encoded-file > decoded-bitmap-frame\n");
        finish(exit_usage);
    }
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(print_message);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFormat(argv[1]);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        std::fprintf(stderr, "unknown format %s\n", argv[1]);
        finish(exit_unknown_format);
    }
    try {
        std::vector<unsigned char> encoded;
        if (!read_all(STDIN_FILENO, encoded) || encoded.empty()) {
            std::fprintf(stderr, "the encoded file could not be read from standard input\n");
            finish(exit_not_decoded);
        }
        FIMEMORY* memory = FreeImage_OpenMemory(encoded.data(), DWORD(encoded.size()));
        FIBITMAP* decoded = memory ? FreeImage_LoadFromMemory(format, memory, 0) : nullptr;
        const lv::decoded_bitmap_frame_bitmap bitmap(decoded);
        if (memory)
            FreeImage_CloseMemory(memory);
        if (!bitmap) {
            std::fprintf(stderr, "the %s data cannot be decoded\n", argv[1]);
            finish(exit_not_decoded);
        }
        const std::string frame = lv::write_decoded_bitmap_frame(bitmap.get());
        if (frame.empty() || !write_all(STDOUT_FILENO, frame)) {
            std::fprintf(stderr, "the decoded bitmap could not be written\n");
            finish(exit_no_output);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "not enough memory\n");
        finish(exit_not_decoded);
    }
    finish(exit_decoded);
}

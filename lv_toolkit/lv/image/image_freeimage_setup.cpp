// FreeImage's set-up and the message handlers of the libraries under it, apart from the image class so that a
// program that only decodes (the decoder process) links none of the image class's Qt GUI parts.

#include "lv/image/freeimage_message_log.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/jpeg_plugin.h"

#include <FreeImage.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace lv {

namespace {

void print_freeimage_error(FREE_IMAGE_FORMAT fif, const char* message)
{
    const char* format = fif == FIF_UNKNOWN ? nullptr : FreeImage_GetFormatFromFIF(fif);
    std::cerr << std::endl;
    std::cerr << "FreeImage Error (fif=" << int(fif) << ", format=" << (format ? format : "Unknown") << " Format): '"
              << (message ? message : "") << "'" << std::endl;
}

void FreeImageErrorHandler(FREE_IMAGE_FORMAT fif, const char* message)
{
    freeimage_message_log::record(message);
    print_freeimage_error(fif, message);
}

// A libtiff message as "module: text", without the row libtiff names where it was at none yet: before a strip's or
// tile's first row, its -1 as an unsigned number.
std::string tiff_message(const char* module, const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = module && *module ? std::string(module) + ": " + text : std::string(text);
    const auto erase = [&message](const std::string& words) {
        for (std::size_t at; (at = message.find(words)) != std::string::npos;)
            message.erase(at, words.size());
    };
    erase(" at scanline 4294967295");
    // "Read error at row -1, col -1, tile 5" says "at tile 5"; without a tile, nothing of where.
    erase("row 4294967295, col 4294967295, ");
    erase(" at row 4294967295, col 4294967295");
    static const std::string unknown_row = "scanline 4294967295";
    for (std::size_t at; (at = message.find(unknown_row)) != std::string::npos;)
        message.replace(at, unknown_row.size(), "an unknown scanline");
    return message;
}

// Debian's FreeImage decodes TIFF through the system libtiff, whose default handlers print
// dozens of lines per file on standard error. Warnings are dropped, but for libjpeg's that say a
// JPEG-compressed TIFF's data is corrupt (libjpeg decodes on, filling in grey), which the message
// log keeps as errors are kept. The "unknown tag" complaints of TIFFFieldWithTag are dropped too:
// they come from FreeImage asking for every EXIF tag libtiff does not know and never affect
// decoding. Other errors are printed like FreeImage's and kept in the message log, which judges
// them by when they came.
void tiff_warning_handler(const char* module, const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (!jpeg_plugin::warning_says_damage(text))
        return;
    const std::string message = module && *module ? std::string(module) + ": " + text : std::string(text);
    if (freeimage_message_log::record_tiff_damage_warning(message.c_str()))
        print_freeimage_error(FIF_TIFF, message.c_str());
}

void tiff_error_handler(const char* module, const char* format, va_list arguments)
{
    if (module && std::strcmp(module, "TIFFFieldWithTag") == 0)
        return;
    const std::string message = tiff_message(module, format, arguments);
    freeimage_message_log::record_tiff_error(message.c_str());
    print_freeimage_error(FIF_TIFF, message.c_str());
}

void LCMS2ErrorHandler(cmsContext, cmsUInt32Number code, const char* text)
{
    std::cerr << "LCMS2 Error (" << code << "): " << (text ? text : "") << std::endl;
}

} // namespace

void image_freeimage::init()
{
    static const bool initialised = [] {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(FreeImageErrorHandler);
        TIFFSetWarningHandler(tiff_warning_handler);
        TIFFSetErrorHandler(tiff_error_handler);
        cmsSetLogErrorHandler(LCMS2ErrorHandler);
        std::atexit([] { FreeImage_DeInitialise(); });
        return true;
    }();
    (void)initialised;
}

} // namespace lv

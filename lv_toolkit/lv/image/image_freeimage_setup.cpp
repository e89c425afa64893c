// FreeImage's set-up and the message handlers of the libraries under it, apart from the image class so that a
// program that only decodes (the decoder process) links none of the image class's Qt GUI parts.

#include "lv/image/freeimage_message_log.h"
#include "lv/image/image_freeimage.h"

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

// Debian's FreeImage decodes TIFF through the system libtiff, whose default handlers print
// dozens of lines per file on standard error. Warnings are dropped, and so are the "unknown
// tag" complaints of TIFFFieldWithTag, which come from FreeImage asking for every EXIF tag
// libtiff does not know and never affect decoding. Other errors are printed like FreeImage's
// and kept in the message log, which judges them by when they came.
void tiff_warning_handler(const char*, const char*, va_list) {}

void tiff_error_handler(const char* module, const char* format, va_list arguments)
{
    if (module && std::strcmp(module, "TIFFFieldWithTag") == 0)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = module && *module ? std::string(module) + ": " + text : std::string(text);
    // libtiff names the row it was at, which before a strip's first row is its -1 as an unsigned number.
    static const std::string unknown_row = "scanline 4294967295", at_unknown_row = " at " + unknown_row;
    for (std::size_t at; (at = message.find(at_unknown_row)) != std::string::npos;)
        message.erase(at, at_unknown_row.size());
    for (std::size_t at; (at = message.find(unknown_row)) != std::string::npos;)
        message.replace(at, unknown_row.size(), "an unknown scanline");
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

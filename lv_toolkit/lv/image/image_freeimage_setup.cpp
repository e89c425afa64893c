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

void FreeImageErrorHandler(FREE_IMAGE_FORMAT fif, const char* message)
{
    freeimage_message_log::record(message);
    const char* format = fif == FIF_UNKNOWN ? nullptr : FreeImage_GetFormatFromFIF(fif);
    std::cerr << std::endl;
    std::cerr << "FreeImage Error (fif=" << int(fif) << ", format=" << (format ? format : "Unknown") << " Format): '"
              << (message ? message : "") << "'" << std::endl;
}

// Debian's FreeImage decodes TIFF through the system libtiff, whose default handlers print
// dozens of lines per file on standard error. Warnings are dropped, and so are the "unknown
// tag" complaints of TIFFFieldWithTag, which come from FreeImage asking for every EXIF tag
// libtiff does not know and never affect decoding. Other errors go through FreeImage's message
// path like the other decoders' errors.
void tiff_warning_handler(const char*, const char*, va_list) {}

void tiff_error_handler(const char* module, const char* format, va_list arguments)
{
    if (module && std::strcmp(module, "TIFFFieldWithTag") == 0)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = module ? std::string(module) + ": " + text : std::string(text);
    FreeImageErrorHandler(FIF_TIFF, message.c_str());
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

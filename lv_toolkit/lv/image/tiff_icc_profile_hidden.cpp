#include "lv/image/tiff_icc_profile_hidden.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>

namespace lv {

namespace {

// The extender that was set before (FreeImage's, which defines its extra tags), and libtiff's own way of answering
// for a field, which every directory starts with.
TIFFExtendProc earlier_extender = nullptr;
TIFFVGetMethod libtiff_get_field = nullptr;

int get_field_without_profile(TIFF* tiff, std::uint32_t tag, va_list arguments)
{
    if (tag == TIFFTAG_ICCPROFILE || !libtiff_get_field)
        return 0;
    return libtiff_get_field(tiff, tag, arguments);
}

// Runs as each directory is set up, before a codec wraps the field methods in its own: they then call this one.
void extend_without_profile(TIFF* tiff)
{
    if (earlier_extender)
        earlier_extender(tiff);
    TIFFTagMethods* methods = TIFFAccessTagMethods(tiff);
    if (!methods || methods->vgetfield == get_field_without_profile)
        return;
    libtiff_get_field = methods->vgetfield;
    methods->vgetfield = get_field_without_profile;
}

} // namespace

tiff_icc_profile_hidden::tiff_icc_profile_hidden()
{
    earlier_extender = TIFFSetTagExtender(extend_without_profile);
}

tiff_icc_profile_hidden::~tiff_icc_profile_hidden()
{
    TIFFSetTagExtender(earlier_extender);
    earlier_extender = nullptr;
}

} // namespace lv

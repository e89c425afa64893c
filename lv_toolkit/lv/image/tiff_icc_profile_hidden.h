#pragma once

namespace lv {

// While one lives, libtiff answers that no TIFF directory read in the meantime has an ICC profile. The decoder
// process holds one around FreeImage's TIFF reader: Debian's FreeImage takes the profile's address, then reads the
// Exif directory, which frees the profile, and copies it from the freed memory after that (bytes of other memory,
// or a crash where that memory went back to the system). Without the profile FreeImage never reads it; the
// decoder reads the file's own profile with read_tiff_icc_profile once this is gone.
//
// It sets libtiff's process-wide tag extender: one at a time, on the thread that uses libtiff meanwhile.
class tiff_icc_profile_hidden
{
public:
    tiff_icc_profile_hidden();
    ~tiff_icc_profile_hidden();
    tiff_icc_profile_hidden(const tiff_icc_profile_hidden&) = delete;
    tiff_icc_profile_hidden& operator=(const tiff_icc_profile_hidden&) = delete;
};

} // namespace lv

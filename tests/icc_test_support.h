#pragma once

#include <lcms2.h>

#include <vector>

// The bytes of Little CMS's built-in sRGB profile, for images that carry an embedded profile.
inline std::vector<unsigned char> srgb_profile_bytes()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(srgb, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(srgb, bytes.data(), &size);
    cmsCloseProfile(srgb);
    return bytes;
}

#pragma once

#include <lcms2.h>

#include <vector>

// A profile serialised, as an image embeds it.
inline std::vector<unsigned char> profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// The bytes of Little CMS's built-in sRGB profile, for images that carry an embedded profile.
inline std::vector<unsigned char> srgb_profile_bytes()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    std::vector<unsigned char> bytes = profile_bytes(srgb);
    cmsCloseProfile(srgb);
    return bytes;
}

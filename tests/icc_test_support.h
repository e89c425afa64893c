#pragma once

#include <QByteArray>
#include <QFile>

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

// The bytes of the program's Adobe RGB (1998) profile: a wide gamut, whose colours sRGB would show wrongly.
inline std::vector<unsigned char> adobe_rgb_bytes()
{
    QFile file(":/data/icc/AdobeRGB1998.icc");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

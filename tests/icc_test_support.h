#pragma once

#include <QByteArray>
#include <QFile>

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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

// A profile's bytes damaged in one way.
struct damaged_profile
{
    std::string what;
    std::vector<unsigned char> bytes;
    // Whether its layout holds together, so that only a transform built from it finds the fault.
    bool sound_layout = false;
};

// The Adobe RGB profile damaged in ways Little CMS, which reads a profile only as far as a transform needs, still
// opens; other readers and writers refuse each of them.
inline std::vector<damaged_profile> damaged_adobe_rgb_profiles()
{
    const std::vector<unsigned char> adobe = adobe_rgb_bytes();
    if (adobe.size() < 132)
        return {};
    const auto read32 = [](const std::vector<unsigned char>& bytes, std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
               std::uint32_t(bytes[at + 3]);
    };
    const auto patched32 = [](std::vector<unsigned char> bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
        return bytes;
    };
    // Where a tag's directory entry (signature, offset, size) lies.
    const auto entry = [&](const char* signature) {
        for (std::size_t at = 132; at + 12 <= 132 + 12 * std::size_t(read32(adobe, 128)); at += 12)
            if (std::memcmp(&adobe[at], signature, 4) == 0)
                return at;
        return std::size_t(0);
    };
    const auto size = std::uint32_t(adobe.size());
    const std::size_t blue = read32(adobe, entry("bXYZ") + 4);
    return {
        // Ends where the blue primary begins: the primaries and curves a transform needs are gone.
        {"cut short", {adobe.begin(), adobe.begin() + std::ptrdiff_t(blue)}},
        {"a header size larger than its bytes", patched32(adobe, 0, size + 4)},
        {"a header size smaller than its bytes", patched32(adobe, 0, size - 4)},
        {"a tag past its end", patched32(adobe, entry("cprt") + 4, size)},
        // The red curve's type unknown: every byte is in place, but no transform can be built.
        {"a tag of no known type", patched32(adobe, read32(adobe, entry("rTRC") + 4), 0x78787878u), true},
    };
}

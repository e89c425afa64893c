#pragma once

#include <QString>

#include <lcms2.h>

namespace lv {
class lut_rgba_variable;
}

// Writes the LUT (values 0..1) as an ICC 4.2 input profile; false, with a warning, on failure.
bool write_icc_profile(const lv::lut_rgba_variable& lut, const QString& description, const QString& path);

// Writes one multi-localised text tag (en/US) holding the text as Unicode. Warns and returns
// false when Little CMS refuses it.
bool write_icc_text_tag(cmsHPROFILE profile, cmsTagSignature signature, const QString& text);

// The CLUT sampler of the ICC export: looks the grid point up in the LUT (values 0..1, held within
// 0..65535 as 16-bit RGB) and turns it into PCS XYZ through the context's sRGB-to-XYZ transform.
// The context is an icc_sampler_context. Always returns TRUE.
cmsInt32Number sample_lv_lut_rgba_variable(const cmsUInt16Number input[], cmsUInt16Number output[], void* context);

struct icc_sampler_context
{
    const lv::lut_rgba_variable* lut = nullptr;
    cmsHTRANSFORM rgb_to_xyz = nullptr;
};

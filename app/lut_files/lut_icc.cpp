#include "lut_files/lut_icc.h"

#include "lv/foundation/write_file_whole.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// One owner per Little CMS handle, so every path releases what it created.
struct profile_close
{
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct transform_delete
{
    void operator()(void* p) const { cmsDeleteTransform(p); }
};
struct pipeline_free
{
    void operator()(cmsPipeline* p) const { cmsPipelineFree(p); }
};
struct stage_free
{
    void operator()(cmsStage* p) const { cmsStageFree(p); }
};
struct mlu_free
{
    void operator()(cmsMLU* p) const { cmsMLUfree(p); }
};
using profile_ptr = std::unique_ptr<void, profile_close>;
using transform_ptr = std::unique_ptr<void, transform_delete>;
using pipeline_ptr = std::unique_ptr<cmsPipeline, pipeline_free>;
using stage_ptr = std::unique_ptr<cmsStage, stage_free>;
using mlu_ptr = std::unique_ptr<cmsMLU, mlu_free>;

// Warns "CMS check: '<text>' failed." and returns false when the call failed.
#define CMS_CHECK(ok, text)                                                                                            \
    do {                                                                                                               \
        if (!(ok)) {                                                                                                   \
            qWarning("CMS check: '%s' failed.", text);                                                                 \
            return false;                                                                                              \
        }                                                                                                              \
    } while (false)

// Appends a stage; the pipeline owns it from then on.
bool append_stage(cmsPipeline* pipeline, stage_ptr& stage)
{
    if (!cmsPipelineInsertStage(pipeline, cmsAT_END, stage.get()))
        return false;
    stage.release();
    return true;
}

// Builds the A2B0 pipeline (identity curves, the sampled CLUT, identity curves) and writes it.
bool add_a2b0_tag(cmsHPROFILE profile, const lv::lut_rgba_variable& lut)
{
    const cmsContext context = cmsGetProfileContextID(profile);
    profile_ptr srgb_profile(cmsCreate_sRGBProfileTHR(context));
    CMS_CHECK(srgb_profile, "srgb_profile");
    profile_ptr xyz_profile(cmsCreateXYZProfileTHR(context));
    CMS_CHECK(xyz_profile, "xyz_profile");
    // No cache, no optimisation: every grid point is transformed exactly.
    transform_ptr rgb_to_xyz(cmsCreateTransformTHR(context, srgb_profile.get(), TYPE_RGB_16, xyz_profile.get(),
                                                   TYPE_XYZ_16, INTENT_PERCEPTUAL,
                                                   cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
    CMS_CHECK(rgb_to_xyz, "rgb_to_xyz");

    pipeline_ptr pipeline(cmsPipelineAlloc(context, 3, 3));
    if (!pipeline)
        return false;
    stage_ptr input_identity_stage(cmsStageAllocToneCurves(context, 3, nullptr));
    CMS_CHECK(input_identity_stage, "input_identity_stage");
    CMS_CHECK(append_stage(pipeline.get(), input_identity_stage),
              "cmsPipelineInsertStage(pipeline, cmsAT_END, input_identity_stage)");

    icc_sampler_context ctx{&lut, rgb_to_xyz.get()};
    stage_ptr lut_transform_stage(cmsStageAllocCLut16bit(context, lut.edge_length(), 3, 3, nullptr));
    CMS_CHECK(lut_transform_stage, "lut_transform_stage");
    CMS_CHECK(cmsStageSampleCLut16bit(lut_transform_stage.get(), sample_lv_lut_rgba_variable, &ctx, 0),
              "cmsStageSampleCLut16bit(lut_transform_stage, sample_lv_lut_rgba_variable, (void*)&ctx, 0)");
    CMS_CHECK(append_stage(pipeline.get(), lut_transform_stage),
              "cmsPipelineInsertStage(pipeline, cmsAT_END, lut_transform_stage)");

    stage_ptr output_identity_stage(cmsStageAllocToneCurves(context, 3, nullptr));
    CMS_CHECK(output_identity_stage, "output_identity_stage");
    CMS_CHECK(append_stage(pipeline.get(), output_identity_stage),
              "cmsPipelineInsertStage(pipeline, cmsAT_END, output_identity_stage)");

    CMS_CHECK(cmsWriteTag(profile, cmsSigAToB0Tag, pipeline.get()), "cmsWriteTag(profile, signature, pipeline)");
    return true;
}

} // namespace

bool write_icc_text_tag(cmsHPROFILE profile, cmsTagSignature signature, const QString& text)
{
    mlu_ptr mlu(cmsMLUalloc(cmsGetProfileContextID(profile), 1));
    CMS_CHECK(mlu, "mlu");
#if LCMS_VERSION >= 2160
    CMS_CHECK(cmsMLUsetUTF8(mlu.get(), "en", "US", text.toUtf8().constData()),
              "cmsMLUsetUTF8(mlu, lang, country, text)");
#else
    // This Little CMS stores each wchar_t as one UTF-16 unit, so the text goes in as UTF-16 units.
    std::wstring units(text.utf16(), text.utf16() + text.size());
    CMS_CHECK(cmsMLUsetWide(mlu.get(), "en", "US", units.c_str()), "cmsMLUsetWide(mlu, lang, country, text)");
#endif
    CMS_CHECK(cmsWriteTag(profile, signature, mlu.get()), "cmsWriteTag(profile, signature, mlu)");
    return true;
}

cmsInt32Number sample_lv_lut_rgba_variable(const cmsUInt16Number input[], cmsUInt16Number output[], void* context)
{
    const auto* ctx = static_cast<const icc_sampler_context*>(context);
    const float red = float(input[0] / 65535.0);
    const float green = float(input[1] / 65535.0);
    const float blue = float(input[2] / 65535.0);
    const lv::lut_rgba_variable::entry v = ctx->lut->interpolate(red, green, blue);
    auto to_16bit = [](float value) {
        const float scaled = value * 65535.0f;
        return cmsUInt16Number(scaled > 0.0f ? std::min(scaled, 65535.0f) : 0.0f);
    };
    output[0] = to_16bit(v.red);
    output[1] = to_16bit(v.green);
    output[2] = to_16bit(v.blue);
    cmsDoTransform(ctx->rgb_to_xyz, output, output, 1);
    return TRUE;
}

bool write_icc_profile(const lv::lut_rgba_variable& lut, const QString& description, const QString& path)
{
    profile_ptr profile(cmsCreateRGBProfile(cmsD50_xyY(), nullptr, nullptr));
    if (!profile) {
        qWarning("Failed to create empty RGB ICC profile.");
        return false;
    }
    cmsSetDeviceClass(profile.get(), cmsSigInputClass);
    cmsSetColorSpace(profile.get(), cmsSigRgbData);
    cmsSetPCS(profile.get(), cmsSigXYZData);
    cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
    cmsSetProfileVersion(profile.get(), 4.2);
    cmsSetHeaderManufacturer(profile.get(), 0x4C6D766C); // 'Lmvl'

    if (!write_icc_text_tag(profile.get(), cmsSigDeviceMfgDescTag, "Lumenvale")) {
        qWarning("Failed to set cmsSigDeviceMfgDescTag text.");
        return false;
    }
    if (!write_icc_text_tag(profile.get(), cmsSigProfileDescriptionTag, description)) {
        qWarning("Failed to set cmsSigProfileDescriptionTag text.");
        return false;
    }
    if (!add_a2b0_tag(profile.get(), lut)) {
        qWarning("Failed to add cmsSigAToB0Tag to profile.");
        return false;
    }
    if (!cmsMD5computeID(profile.get())) {
        qWarning("Failed to compute ICC profile id..");
        return false;
    }

    cmsUInt32Number size = 0;
    std::vector<char> buffer;
    if (cmsSaveProfileToMem(profile.get(), nullptr, &size) && size > 0) {
        buffer.resize(size);
        if (!cmsSaveProfileToMem(profile.get(), buffer.data(), &size))
            buffer.clear();
    }
    if (buffer.empty()) {
        qWarning("Failed to save ICC profile to memory buffer.");
        return false;
    }

    // Written whole, so a failed write never leaves a partial profile behind.
    const lv::file_write_result result =
        lv::write_file_whole(path, QByteArray::fromRawData(buffer.data(), int(buffer.size())));
    const auto warn = [&](const char* format) {
        qWarning(format, qUtf8Printable(path), qUtf8Printable(result.reason), result.error_code);
    };
    switch (result.failed) {
    case lv::file_write_result::step::none:
        break;
    case lv::file_write_result::step::open:
        warn("Failed to open ICC profile file %s: %s (%d).");
        return false;
    case lv::file_write_result::step::write:
        warn("Failed to write to %s: %s (%d).");
        return false;
    case lv::file_write_result::step::commit:
        warn("Failed to flush %s: %s (%d).");
        return false;
    }
    return true;
}

/*
 * Supplies the shared half of a load-only FreeImage plugin: small callbacks that answer the
 * capability questions, and one function that writes them into the table beside the caller's own
 * six procs.
 */
#include "lv/image/freeimage_plugin_table.h"

namespace lv {

namespace {

BOOL DLL_CALLCONV supports_export_bpp_proc(int)
{
    return FALSE;
}
BOOL DLL_CALLCONV supports_export_type_proc(FREE_IMAGE_TYPE)
{
    return FALSE;
}
BOOL DLL_CALLCONV supported_proc()
{
    return TRUE;
}
const char* DLL_CALLCONV no_expression_proc()
{
    return nullptr;
}

} // namespace

void fill_load_only_plugin(Plugin* plugin, const load_only_plugin_procs& own)
{
    plugin->format_proc = own.format;
    plugin->description_proc = own.description;
    plugin->extension_proc = own.extensions;
    plugin->mime_proc = own.mime;
    plugin->validate_proc = own.validate;
    plugin->load_proc = own.load;
    plugin->regexpr_proc = no_expression_proc;
    // Null marks the operations such a plugin does not offer: opening, closing, paging and saving.
    plugin->open_proc = nullptr;
    plugin->close_proc = nullptr;
    plugin->pagecount_proc = nullptr;
    plugin->pagecapability_proc = nullptr;
    plugin->save_proc = nullptr;
    // Export is refused for each depth and type, in line with the null save_proc.
    plugin->supports_export_bpp_proc = supports_export_bpp_proc;
    plugin->supports_export_type_proc = supports_export_type_proc;
    plugin->supports_icc_profiles_proc = supported_proc;
    plugin->supports_no_pixels_proc = supported_proc;
}

} // namespace lv

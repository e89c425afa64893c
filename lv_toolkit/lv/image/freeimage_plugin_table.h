#pragma once

#include <FreeImage.h>

namespace lv {

// What a load-only plugin of ours tells FreeImage itself: its name, extensions, validation and load.
struct load_only_plugin_procs
{
    FI_FormatProc format;
    FI_DescriptionProc description;
    FI_ExtensionListProc extensions;
    FI_MimeProc mime;
    FI_ValidateProc validate;
    FI_LoadProc load;
};

// Fills FreeImage's plugin table for a load-only plugin of ours: its own procs, and for the rest no pages, no
// saving, ICC profiles and header-only loads supported.
void fill_load_only_plugin(Plugin* plugin, const load_only_plugin_procs& own);

} // namespace lv

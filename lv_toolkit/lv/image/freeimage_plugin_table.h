#pragma once

#include <FreeImage.h>

namespace lv {

// Fills the entries FreeImage's plugin table needs of every load-only plugin of ours: no pages, no saving, ICC
// profiles and header-only loads supported. The plugin sets its name, extensions, validation and load itself.
void fill_load_only_plugin(Plugin* plugin);

} // namespace lv

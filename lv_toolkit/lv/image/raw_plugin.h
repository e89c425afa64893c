#pragma once

// The toolkit's own FreeImage format plugin for camera RAW files, driving LibRaw. It takes the
// place of the RAW plugin of the FreeImage in use, which is disabled when this one registers.

namespace lv::raw_plugin {

// Flags the loader decodes every RAW file with: FBDD noise reduction level 2, wavelet-denoise threshold 150.
constexpr int loader_flags = 0x140;

// The plugin's format name, which the decoder process reports for a file LibRaw decoded.
constexpr char format_name[] = "RAW";

// What the plugin says (through FreeImage's message handler) when LibRaw could not allocate what it needed.
constexpr char out_of_memory_message[] = "Memory allocation failed";

// Registers the plugin on first call (FreeImage must be initialised) and returns its FreeImage format id.
int format();

} // namespace lv::raw_plugin

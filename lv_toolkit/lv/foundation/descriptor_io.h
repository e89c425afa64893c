#pragma once

#include <cstdint>

namespace lv {

// Reads up to count bytes at offset of the file at descriptor into target, retrying interrupted and short reads:
// the bytes read (fewer only at the file's end), or -1 when the system refused a read.
std::int64_t read_at(int descriptor, void* target, std::uint64_t count, std::uint64_t offset);

// Writes count bytes from data at offset of the file at descriptor, retrying interrupted and short writes; false
// when the file does not take them whole.
bool write_at(int descriptor, const void* data, std::uint64_t count, std::uint64_t offset);

} // namespace lv

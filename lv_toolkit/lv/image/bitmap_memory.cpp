#include "lv/image/bitmap_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

// Exported by FreeImage for bitmaps over external pixels but missing from Debian's public header.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderForBits(BYTE* ext_bits, unsigned ext_pitch,
                                                                  FREE_IMAGE_TYPE type, int width, int height, int bpp,
                                                                  unsigned red_mask, unsigned green_mask,
                                                                  unsigned blue_mask);

namespace lv {

namespace {

// The pixel blocks handed out and not yet freed. They are kept complemented, so that the leak checker does not
// count a bitmap released with FreeImage_Unload alone as still reachable from here.
struct block_registry
{
    std::mutex mutex;
    std::unordered_set<std::uintptr_t> blocks;
};

block_registry& registry()
{
    static block_registry* instance = new block_registry; // outlives every static image
    return *instance;
}

std::uintptr_t key(const void* block)
{
    return ~reinterpret_cast<std::uintptr_t>(block);
}

} // namespace

void* allocate_pixel_block(std::size_t size)
{
    if (size == 0 || size > SIZE_MAX - huge_page_bytes)
        return nullptr;
    const bool large = size >= huge_page_bytes;
    const std::size_t alignment = large ? huge_page_bytes : 64;
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* block = std::aligned_alloc(alignment, rounded);
    if (block && large)
        madvise(block, rounded, MADV_HUGEPAGE); // a hint: without huge pages the block works the same
    return block;
}

void free_pixel_block(void* block)
{
    std::free(block);
}

FIBITMAP* allocate_bitmap_uninitialised(FREE_IMAGE_TYPE type, int width, int height, int bpp, unsigned red_mask,
                                        unsigned green_mask, unsigned blue_mask)
{
    if (width <= 0 || height <= 0 || bpp <= 0)
        return nullptr;
    // FreeImage's own pitch: whole bytes, rounded up to 4.
    const std::uint64_t line = (std::uint64_t(width) * std::uint64_t(bpp) + 7) / 8;
    const std::uint64_t pitch = (line + 3) & ~std::uint64_t(3);
    const std::uint64_t size = pitch * std::uint64_t(height);
    if (pitch > 0xFFFFFFFFu || size / std::uint64_t(height) != pitch ||
        size > std::uint64_t(SIZE_MAX) - huge_page_bytes)
        return nullptr;
    void* block = allocate_pixel_block(std::size_t(size));
    if (!block)
        return nullptr;
    FIBITMAP* bitmap = FreeImage_AllocateHeaderForBits(static_cast<BYTE*>(block), unsigned(pitch), type, width, height,
                                                       bpp, red_mask, green_mask, blue_mask);
    if (!bitmap) {
        free_pixel_block(block);
        return nullptr;
    }
    try {
        block_registry& r = registry();
        const std::lock_guard<std::mutex> lock(r.mutex);
        r.blocks.insert(key(block));
    } catch (const std::bad_alloc&) {
        FreeImage_Unload(bitmap);
        free_pixel_block(block);
        return nullptr;
    }
    return bitmap;
}

void unload_bitmap(FIBITMAP* bitmap)
{
    if (!bitmap)
        return;
    void* block = FreeImage_HasPixels(bitmap) ? FreeImage_GetBits(bitmap) : nullptr;
    // The entry goes before anything is freed: once the block (or FreeImage's own pixels) is free, another thread
    // may be given the same address, and its live entry must not be taken for this one.
    bool owned = false;
    if (block) {
        block_registry& r = registry();
        const std::lock_guard<std::mutex> lock(r.mutex);
        owned = r.blocks.erase(key(block)) > 0;
    }
    FreeImage_Unload(bitmap);
    if (owned)
        free_pixel_block(block);
}

} // namespace lv

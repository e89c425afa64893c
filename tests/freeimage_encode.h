#pragma once

#include <FreeImage.h>

#include <memory>
#include <string>

// The bitmap as FreeImage writes it in the format, held in memory; empty when FreeImage cannot write it.
inline std::string freeimage_encode(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags)
{
    const auto close = [](FIMEMORY* memory) { FreeImage_CloseMemory(memory); };
    std::unique_ptr<FIMEMORY, decltype(close)> memory(FreeImage_OpenMemory(), close);
    if (!bitmap || !memory || !FreeImage_SaveToMemory(format, bitmap, memory.get(), flags))
        return {};
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory.get(), &data, &size);
    return std::string(reinterpret_cast<const char*>(data), size);
}

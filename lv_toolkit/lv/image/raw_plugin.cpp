/*
 * Registers a load-only FreeImage plugin that decodes camera RAW files through libraw_decoder.
 * format() triggers the registration, during which FreeImage calls init_proc to receive the table
 * of procs. For a load, load_proc wraps FreeImage's IO procs in an io_stream and lets the decoder
 * fill a freeimage_factory, which owns the bitmap until it is handed to FreeImage. Failures,
 * exceptions included, become a message under the plugin's format id and a null result.
 */
#include "lv/image/raw_plugin.h"

#include "lv/image/exif_structure.h"
#include "lv/image/freeimage_plugin_table.h"
#include "lv/image/freeimage_rows.h"
#include "lv/image/libraw_decoder.h"

#include <FreeImage.h>

#include <cstring>
#include <memory>

// Exported by FreeImage for format plugins (header-only bitmaps) but missing from Debian's public header.
extern "C" FIBITMAP* DLL_CALLCONV FreeImage_AllocateHeaderT(BOOL header_only, FREE_IMAGE_TYPE type, int width,
                                                            int height, int bpp, unsigned red_mask, unsigned green_mask,
                                                            unsigned blue_mask);

namespace lv::raw_plugin {

namespace {

// Set by init_proc during registration and used by load_proc to label its messages.
int plugin_format_id = -1;

struct bitmap_deleter
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using bitmap_ptr = std::unique_ptr<FIBITMAP, bitmap_deleter>;

struct memory_deleter
{
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using memory_ptr = std::unique_ptr<FIMEMORY, memory_deleter>;

// Presents FreeImage's IO procs as the stream the decoder reads from. It owns neither the procs
// nor the handle, so both must outlive it.
class io_stream : public libraw_decoder::stream
{
public:
    io_stream(FreeImageIO* io_, fi_handle handle_) : io(io_), handle(handle_) {}
    std::size_t read(void* buffer, std::size_t size, std::size_t count) override
    {
        // Like fread, the result counts whole items, not bytes: 8 items of 2 bytes read in full
        // give 8.
        return io->read_proc(buffer, unsigned(size), unsigned(count), handle);
    }
    int seek(std::int64_t offset, int origin) override { return io->seek_proc(handle, long(offset), origin); }
    std::int64_t tell() override { return io->tell_proc(handle); }

private:
    FreeImageIO* io;
    fi_handle handle;
};

// Holds the one bitmap being built. allocate and decode_encoded set it, and the metadata, profile
// and row methods work on whichever bitmap is held at that moment.
class freeimage_factory : public libraw_decoder::bitmap_factory
{
public:
    bool allocate(libraw_decoder::pixels kind, int width, int height, bool header_only) override
    {
        // The old bitmap goes first, so a refused size or a failed allocation leaves none, and
        // has_bitmap then says so.
        bitmap.reset();
        if (width < 1 || height < 1)
            return false;
        switch (kind) {
        case libraw_decoder::pixels::rgb16:
            // The 48 bits are three 16-bit channels. Colour masks matter only to FIT_BITMAP, hence
            // the zeros here and for grey.
            bitmap.reset(FreeImage_AllocateHeaderT(header_only, FIT_RGB16, width, height, 48, 0, 0, 0));
            break;
        case libraw_decoder::pixels::bgr8:
            bitmap.reset(FreeImage_AllocateHeaderT(header_only, FIT_BITMAP, width, height, 24, FI_RGBA_RED_MASK,
                                                   FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
            break;
        case libraw_decoder::pixels::grey16:
            bitmap.reset(FreeImage_AllocateHeaderT(header_only, FIT_UINT16, width, height, 16, 0, 0, 0));
            break;
        }
        return bitmap != nullptr;
    }
    // FreeImage counts scan lines from the bottom of the picture, so rows stored top first from y
    // = 0 need flip_to_bottom_up afterwards. A header-only bitmap has no scan lines to give.
    unsigned char* scan_line(int y) override { return FreeImage_GetScanLine(bitmap.get(), y); }
    unsigned pitch() override { return FreeImage_GetPitch(bitmap.get()); }
    bool has_bitmap() override { return bitmap != nullptr; }
    bool decode_encoded(const unsigned char* data, std::size_t size, int flags) override
    {
        // FreeImage wraps the caller's bytes without copying them, and the const_cast only
        // satisfies its signature. The data has to stay valid until this method returns.
        memory_ptr memory(FreeImage_OpenMemory(const_cast<BYTE*>(data), DWORD(size)));
        if (!memory)
            return false;
        const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
        if (format == FIF_UNKNOWN)
            return false;
        // Turns the JPEG upright according to its Exif orientation while loading.
        if (format == FIF_JPEG)
            flags |= JPEG_EXIFROTATE;
        // The returns above leave an earlier bitmap in place; from here on it is replaced, by null
        // if the load fails.
        bitmap.reset(FreeImage_LoadFromMemory(format, memory.get(), flags));
        return bitmap != nullptr;
    }
    void copy_metadata_from_encoded(const unsigned char* data, std::size_t size) override
    {
        memory_ptr memory(FreeImage_OpenMemory(const_cast<BYTE*>(data), DWORD(size)));
        if (!memory)
            return;
        const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
        // FreeImage's Exif parser reads past its memory on a malformed block, even for a header-only load: the
        // camera file then keeps no metadata from its preview.
        if (format == FIF_UNKNOWN || (format == FIF_JPEG && !jpeg_exif_blocks_sound(data, size)))
            return;
        // Loads only the header and metadata, since the preview's pixels are not used.
        bitmap_ptr preview(FreeImage_LoadFromMemory(format, memory.get(), FIF_LOAD_NOPIXELS));
        if (preview)
            FreeImage_CloneMetadata(bitmap.get(), preview.get());
    }
    void set_comment(const char* key, const std::string& value) override
    {
        FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, bitmap.get(), key, value.c_str());
    }
    void set_icc_profile(const void* data, std::size_t size) override
    {
        FreeImage_CreateICCProfile(bitmap.get(), const_cast<void*>(data), long(size));
    }
    void flip_to_bottom_up() override { flip_rows(bitmap.get()); }
    // Frees the bitmap, unlike release() on the smart pointer itself, which gives it away.
    void release() override { bitmap.reset(); }

    bitmap_ptr bitmap;
};

const char* DLL_CALLCONV format_proc()
{
    return format_name;
}
const char* DLL_CALLCONV description_proc()
{
    return "RAW camera image";
}
const char* DLL_CALLCONV extension_proc()
{
    return "3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,mdc,mef,mos,mrw,nef,"
           "nrw,orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f";
}
const char* DLL_CALLCONV mime_proc()
{
    return "image/x-dcraw";
}

// Compares the start of the file with known camera headers. The caller must supply at least 24
// bytes, the longest signature; validate_proc passes 32.
bool has_signature(const unsigned char* bytes)
{
    struct signature
    {
        const char* bytes;
        // Given explicitly because most signatures contain zero bytes, at which a string length
        // would stop.
        std::size_t size;
    };
    static const signature signatures[] = {
        {"\x49\x49\x2A\x00\x10\x00\x00\x00\x43\x52\x02\x00", 12},                 // Canon CR2
        {"\x49\x49\x1A\x00\x00\x00\x48\x45\x41\x50\x43\x43\x44\x52\x02\x00", 16}, // Canon CRW
        {"\x00\x4D\x52\x4D\x00", 5},                                              // Minolta MRW
        {"\x49\x49\x52\x53\x08\x00\x00\x00", 8},                                  // Olympus ORF
        {"\x49\x49\x52\x4F\x08\x00\x00\x00", 8},                                  // Olympus ORF
        {"\x4D\x4D\x4F\x52\x00\x00\x00\x08", 8},                                  // Olympus ORF, big-endian
        {"FUJIFILMCCD-RAW ", 16},                                                 // Fujifilm RAF
        {"\x49\x49\x55\x00\x18\x00\x00\x00\x88\xE7\x74\xD8\xF8\x25\x1D\x4D\x94\x7A\x6E\x77\x82\x2B\x5D\x6A",
         24},                                                                             // Panasonic RW2
        {"\x49\x49\x55\x00\x08\x00\x00\x00\x22\x00\x01\x00\x07\x00\x04\x00\x00\x00", 18}, // Panasonic RAW
        {"\x46\x4F\x56\x62", 4},                                                          // Sigma X3F
    };
    for (const signature& s : signatures)
        if (std::memcmp(bytes, s.bytes, s.size) == 0)
            return true;
    return false;
}

BOOL DLL_CALLCONV validate_proc(FreeImageIO* io, fi_handle handle)
{
    // Remembered so that the second test starts where the first one did.
    const long start = io->tell_proc(handle);
    unsigned char bytes[32] = {};
    // With an item size of 1 the result is a byte count. A file with fewer than 32 bytes left
    // skips the signature test and is left to LibRaw.
    if (io->read_proc(bytes, 1, 32, handle) == 32 && has_signature(bytes))
        return TRUE;
    // The read above moved the position, and can_open must see the file from its start.
    io->seek_proc(handle, start, SEEK_SET);
    io_stream source(io, handle);
    return libraw_decoder::can_open(source) ? TRUE : FALSE;
}

FIBITMAP* DLL_CALLCONV load_proc(FreeImageIO* io, fi_handle handle, int, int flags, void*)
{
    if (!io || !handle)
        return nullptr;
    io_stream source(io, handle);
    freeimage_factory target;
    std::string error;
    // No exception may leave this function, because its caller is FreeImage's C interface.
    try {
        // Ownership passes to FreeImage here. On every other path the factory still holds any
        // bitmap and frees it.
        if (libraw_decoder::load(source, flags, target, error))
            return target.bitmap.release();
    } catch (const std::bad_alloc&) {
        // The pixels are freed before the message is built, as the string may need memory too.
        target.release();
        error = out_of_memory_message;
    } catch (...) {
        target.release();
        error = "LibRaw : failed to process data";
    }
    // The text goes through "%s" so that a percent sign in it is not taken for a format directive.
    FreeImage_OutputMessageProc(plugin_format_id, "%s", error.c_str());
    return nullptr;
}

void DLL_CALLCONV init_proc(Plugin* plugin, int format_id)
{
    plugin_format_id = format_id;
    // The table is positional: name, description, extensions, MIME type, validate, load.
    fill_load_only_plugin(plugin, {format_proc, description_proc, extension_proc, mime_proc, validate_proc, load_proc});
}

} // namespace

int format()
{
    // FreeImage's own RAW plugin does not know the denoise flag bits: it is switched off for this one.
    static const int id = [] {
        // Initialising a local static runs this once, even with several threads calling. The id
        // from that first registration is kept for good, also if it is FIF_UNKNOWN because
        // registering failed.
        FreeImage_SetPluginEnabled(FIF_RAW, FALSE);
        return int(FreeImage_RegisterLocalPlugin(init_proc, format_name, "RAW camera image", nullptr, nullptr));
    }();
    return id;
}

} // namespace lv::raw_plugin

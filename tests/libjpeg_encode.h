#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

// A JPEG written by libjpeg itself, for layouts FreeImage does not write: any component count (1 grey, 3 YCbCr,
// 4 CMYK, the others of no colour space, one scan each when more than a scan holds), the first component sampled
// h x v and the others 1 x 1, Huffman or arithmetic coding. Empty when libjpeg refuses the layout.
inline std::string libjpeg_encode(int width, int height, int components, int h = 1, int v = 1, bool arithmetic = false)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    // libjpeg's default would end the process; an exception unwinds its frames (x86-64 has unwind tables for C).
    error.error_exit = [](j_common_ptr) { throw 0; };
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    std::string bytes;
    try {
        jpeg_mem_dest(&cinfo, &out, &out_size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = components;
        cinfo.in_color_space = components == 1   ? JCS_GRAYSCALE
                               : components == 3 ? JCS_RGB
                               : components == 4 ? JCS_CMYK
                                                 : JCS_UNKNOWN;
        jpeg_set_defaults(&cinfo);
        cinfo.arith_code = arithmetic ? TRUE : FALSE;
        for (int c = 0; c < components; ++c) {
            cinfo.comp_info[c].h_samp_factor = c == 0 ? h : 1;
            cinfo.comp_info[c].v_samp_factor = c == 0 ? v : 1;
        }
        std::vector<jpeg_scan_info> scans(static_cast<std::size_t>(components));
        if (components > MAX_COMPS_IN_SCAN) {
            for (int c = 0; c < components; ++c)
                scans[std::size_t(c)] = jpeg_scan_info{1, {c, 0, 0, 0}, 0, 63, 0, 0};
            cinfo.scan_info = scans.data();
            cinfo.num_scans = components;
        }
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(components));
        while (cinfo.next_scanline < cinfo.image_height) {
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = JSAMPLE((i * 7 + cinfo.next_scanline * 13) & 0xFF);
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        bytes.assign(reinterpret_cast<const char*>(out), out_size);
    } catch (int) {
    }
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

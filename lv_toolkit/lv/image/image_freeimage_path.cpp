// The file constructors of lv::image_freeimage, apart from the rest so that code which never
// decodes files does not pull in the decoder.

#include "lv/image/image_freeimage.h"

namespace lv {

image_freeimage::image_freeimage(const std::string& path)
{
    init();
    load(QString::fromStdString(path), exif_tag_map());
}

image_freeimage::image_freeimage(const char* path)
{
    init();
    load(QString::fromLatin1(path ? path : ""), exif_tag_map());
}

} // namespace lv

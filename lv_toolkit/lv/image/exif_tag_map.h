#pragma once

#include <QString>

#include <map>

namespace lv {

// ExifTool tag name to value text, ordered by QString's less-than (UTF-16 code units, case-sensitive).
using exif_tag_map = std::map<QString, QString>;

} // namespace lv

#pragma once

#include "lv/image/image_simple.h"

#include <QFileInfo>
#include <QString>

// The image file `step` places after (negative: before) `path` among the image files of its folder, sorted by name
// (case-sensitive), wrapping at both ends. A file that is not in the list counts as sitting before the first one.
// An empty path, a folder without image files or a path without a folder gives an empty QFileInfo: the process's
// working folder is never listed in place of a missing one.
QFileInfo neighbour_image_file(const QString& path, int step);
// The number of image files neighbour_image_file steps through for `path` (0 where it finds none).
int image_file_count(const QString& path);

// Saves the image (format from the suffix) with its profile and, through ExifTool, the orientation 1 and its size,
// whole (lv::write_file_whole): a failed or interrupted save, or a crash right after, never leaves a half-written
// file under that name. False, with the reason in *error, when nothing was written. After a save, *metadata_failure
// (when given) says why the file lacks tags it was to carry, and is empty when it carries them all.
bool save_image_replacing(const lv::image_unified<lv::image_freeimage>& image, const QString& path, int quality,
                          QString* error, QString* metadata_failure = nullptr);

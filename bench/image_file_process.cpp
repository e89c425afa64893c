// One whole process that loads a file as the window does (and saves it as the window saves a rendered image), to be
// measured from outside beside other programs: /usr/bin/time -v, perf stat.
//   image_file_process load IN
//   image_file_process save IN OUT [QUALITY]    (metadata copied through ExifTool, orientation reset)
//   image_file_process photo OUT                 (writes the benchmarks' 24-megapixel photograph)

#include "lv/image/exiftool.h"
#include "lv/image/image_simple.h"
#include "test_photograph.h"
#include "window_load.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || (std::strcmp(argv[1], "save") == 0 && argc < 4)) {
        std::fprintf(stderr, "usage: %s load IN | save IN OUT [QUALITY] | photo OUT\n", argv[0]);
        return 2;
    }
    std::cout.rdbuf(nullptr);
    if (std::strcmp(argv[1], "photo") == 0)
        return bench::save_test_photograph_24mp(bench::test_photograph_24mp(), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    lv::image_unified<lv::image_freeimage> image;
    if (!bench::load_as_the_window(image, QString::fromLocal8Bit(argv[2])))
        return 1;
    if (std::strcmp(argv[1], "save") == 0) {
        const int quality = argc > 4 ? std::atoi(argv[4]) : 95;
        if (!image.save(QString::fromLocal8Bit(argv[3]), "", quality, lv::save_libraries::freeimage, true, true, false))
            return 1;
    }
    lv::exiftool::shutdown();
    return 0;
}

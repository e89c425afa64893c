#include "lut_files/lut_file_support.h"

#include "lv/foundation/write_file_whole.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

QString lut_title_from_path(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    const int dot = name.lastIndexOf('.');
    return sanitize_lut_title(dot < 0 ? name : name.left(dot));
}

QString sanitize_lut_title(QString title)
{
    title.replace('"', '\'');
    title.replace('\r', ' ');
    title.replace('\n', ' ');
    return title;
}

unsigned lut_quantize_8bit(float value)
{
    const double scaled = double(value * 255.0f) + 0.5;
    if (!(scaled > 0.0))
        return 0;
    return scaled >= 255.0 ? 255u : unsigned(scaled);
}

int lut_grid_8bit_position(unsigned index)
{
    return std::min(255, int(std::lround(float(index) * 255.0f / 31.0f)));
}

bool write_lut_file(const QString& path, const QByteArray& content)
{
    const lv::file_write_result result = lv::write_file_whole(path, content);
    if (!result)
        qWarning().noquote() << result.message();
    return bool(result);
}

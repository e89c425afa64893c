#include "lut_files/lut_mga.h"

#include "lut_files/lut_file_support.h"

#include "lv/lut/lut_constants.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QFileInfo>

#include <array>

namespace {

// q * 257 in decimal for every byte q: the 16-bit values of the rows.
const std::array<QByteArray, 256>& mga_value_texts()
{
    static const std::array<QByteArray, 256> texts = [] {
        std::array<QByteArray, 256> t;
        for (unsigned q = 0; q < 256; ++q)
            t[q] = QByteArray::number(q * 257u);
        return t;
    }();
    return texts;
}

} // namespace

bool write_mga_lut(const lv::lut_rgba_variable& lut, const QString& path, const std::string& program_name,
                   const QString& author, std::string& title)
{
    if (title.empty())
        title = QFileInfo(path).completeBaseName().toStdString();
    const QByteArray header_title = sanitize_lut_title(QString::fromStdString(title)).toUtf8();

    QByteArray content = "#HEADER\n";
    content += "#filename: " + header_title + ".mga\n";
    content += "#type: Pandora 3D LUT file\n";
    content += "#format: 1.00\n";
    content += "#created: ";
    content += program_name.empty() ? QByteArray(" n/a") : "Lumenvale - " + QByteArray::fromStdString(program_name);
    content += "\n#owner: ";
    content += author.isEmpty() ? QByteArray("n/a") : sanitize_lut_title(author).toUtf8();
    content += "\n#title: " + header_title + "\n";
    content += "#END\n\nchannel 3d\nin 32768\nout 65536\n\nformat lut\n\nvalues red green blue\n";

    std::array<int, 32> grid{};
    for (unsigned i = 0; i < 32; ++i)
        grid[i] = lut_grid_8bit_position(i);

    const auto& texts = mga_value_texts();
    content.reserve(content.size() + 32768 * 24);
    int row = 0;
    for (unsigned r = 0; r < 32; ++r)
        for (unsigned g = 0; g < 32; ++g)
            for (unsigned b = 0; b < 32; ++b, ++row) {
                const lv::lut_rgba_variable::entry v = lut.interpolate_8bit(grid[r], grid[g], grid[b]);
                content += QByteArray::number(lv::lut_constants::mga_values[std::size_t(row)]);
                content += '\t';
                content += texts[lut_quantize_8bit(v.red)];
                content += '\t';
                content += texts[lut_quantize_8bit(v.green)];
                content += '\t';
                content += texts[lut_quantize_8bit(v.blue)];
                content += '\n';
            }
    return write_lut_file(path, content);
}

// The JSON LUT file (.lvlut): one lv::lut_rgba_variable as JSON text, either with every grid
// entry as four numbers (blue, green, red, alpha) or, for an edge-256 LUT with its full 8-bit
// table, with that table as a Base64 PNG image of 4096 x 4096 pixels.

#include "lv/foundation/json.h"
#include "lv/foundation/timer.h"
#include "lv/foundation/write_file_whole.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QUuid>

#include <climits>
#include <cstring>
#include <iostream>

namespace lv {

namespace {

// 4096 * 4096 = 256^3, one pixel for each 8-bit colour.
constexpr int full_image_side = 4096;
constexpr int full_image_row_bytes = full_image_side * 4;
// Larger edges would not fit in memory and no LUT format of the program uses them.
constexpr std::int64_t max_edge_length = 256;

void report(const QString& path, const std::string& problem)
{
    std::cerr << "load_lvlut: " << path.toStdString() << ": " << problem << std::endl;
}

// Accepts a number stored either as an integer or as a double. Anything else counts as 0, so a
// string or null inside an entry does not reject the file.
double component(const json::value& v)
{
    if (v.type == json::type_double)
        return v.number;
    if (v.type == json::type_integer)
        return double(v.integer);
    return 0.0;
}

} // namespace

// Returns false when the PNG cannot be encoded, the text is too long or the file cannot be
// written. Of the descriptive fields, load_lvlut reads back only the title.
bool lut_rgba_variable::save_as_lvlut(const QString& path, const QString& name, const QString& program_name,
                                      const QString& author_name) const
{
    timer t("save_as_lvlut");
    json::value object = json::value::object();
    object.add("name", json::value(name.toStdString()));
    // A new identifier on each call, so saving the same LUT twice gives different files.
    object.add("uuid", json::value(QUuid::createUuid().toString().toStdString()));
    object.add("title", json::value(title_));
    object.add("program_name", json::value(program_name.toStdString()));
    object.add("author_name", json::value(author_name.toStdString()));
    object.add("edge_length", json::value(std::int64_t(edge_length_)));

    // With a full table only the image is stored; the float entries are not written.
    if (edge_length_ == 256 && has_full_table()) {
        // The table's cells are the image's pixels as they lie in memory: blue, green, red, alpha.
        const QImage image(full_table(), full_image_side, full_image_side, full_image_row_bytes, QImage::Format_ARGB32);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        object.add("values_full", json::value(png.toBase64().toStdString()));
        t.add_step("values_full create PNG");
    } else {
        json::value values = json::value::array();
        values.elements.reserve(entries_.size());
        for (const entry& e : entries_) {
            json::value four = json::value::array();
            four.elements = {json::value(double(e.blue)), json::value(double(e.green)), json::value(double(e.red)),
                             json::value(double(e.alpha))};
            values.push_back(std::move(four));
        }
        object.add("values", std::move(values));
        t.add_step("values");
    }

    const std::string text = object.to_json(true, 0, "%f");
    t.add_step("print JSON");
    // A QByteArray holds at most INT_MAX bytes; no LUT of at most max_edge_length comes near it.
    if (text.size() > std::size_t(INT_MAX))
        return false;
    // fromRawData does not copy, so text has to outlive this call.
    const file_write_result result = write_file_whole(path, QByteArray::fromRawData(text.data(), int(text.size())));
    if (!result)
        result.print();
    return bool(result);
}

// Everything is read into a separate LUT that replaces this one in the last statement, so a
// rejected file leaves this object as it was. The caller gets no result; a problem shows only as a
// line on stderr.
void lut_rgba_variable::load_lvlut(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(path, "cannot open the file");
        return;
    }
    const QByteArray bytes = file.readAll();
    const json::value root = json::interpret(std::string(bytes.constData(), std::size_t(bytes.size())));
    if (root.type != json::type_object) {
        report(path, "the file holds no JSON object");
        return;
    }

    std::string title;
    // The default lies outside the accepted range, so a missing or non-integer edge_length is
    // turned away by the same check as a bad number. Should a key occur twice, the later member
    // wins.
    std::int64_t edge = 1;
    for (const json::member& m : root.members) {
        if (m.key == "title")
            title = m.val.type == json::type_string ? m.val.text : std::string();
        else if (m.key == "edge_length")
            edge = m.val.type == json::type_integer ? m.val.integer : 1;
    }
    // Must come before the conversion to unsigned and the allocation: -1 would turn into a huge
    // edge. At the upper limit the entries already take 256^3 * 16 bytes = 256 MiB.
    if (edge < 2 || edge > max_edge_length) {
        report(path, "edge_length " + std::to_string(edge) + " is not in 2..256");
        return;
    }

    lut_rgba_variable loaded{unsigned(edge)};
    loaded.title_ = title;

    if (edge == 256) {
        bool have_table = false;
        for (const json::member& m : root.members) {
            if (m.key != "values_full" || m.val.type != json::type_string)
                continue;
            // Data that cannot be decoded gives a null image of width 0, which fails the size
            // test. A PNG without alpha decodes to another pixel format and is skipped as well.
            const QImage image = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(m.val.text)));
            if (image.width() != full_image_side || image.height() != full_image_side ||
                image.format() != QImage::Format_ARGB32)
                continue;
            // Allocated only once the image has passed the tests, so an unusable later member does
            // not clear a table already filled.
            loaded.allocate_full_table();
            for (int y = 0; y < full_image_side; ++y)
                std::memcpy(loaded.full_table() + std::size_t(y) * full_image_row_bytes, image.constScanLine(y),
                            full_image_row_bytes);
            have_table = true;
        }
        if (!have_table) {
            report(path, "edge_length 256 without a 4096 x 4096 ARGB image in values_full");
            return;
        }
    } else {
        std::size_t count = 0;
        bool have_values = false;
        for (const json::member& m : root.members) {
            if (m.key != "values" || m.val.type != json::type_array)
                continue;
            have_values = true;
            // Starts again for each "values" array: a later one overwrites from entry 0, and its
            // count alone decides.
            count = 0;
            for (const json::value& element : m.val.elements) {
                // A malformed element is skipped without using up a slot, so the entries after it
                // move down by one and the total normally falls short.
                if (element.type != json::type_array || element.elements.size() != 4)
                    continue;
                // One entry too many raises the count past the table size without storing
                // anything, which makes the check after the loop fail. For edge 2 the table holds
                // 8 entries, and a ninth leaves count at 9.
                if (count == loaded.entries_.size()) {
                    ++count;
                    break;
                }
                entry& e = loaded.entries_[count++];
                // The position in the array alone names the component, so this order must match
                // the one save_as_lvlut writes.
                e.blue = float(component(element.elements[0]));
                e.green = float(component(element.elements[1]));
                e.red = float(component(element.elements[2]));
                e.alpha = float(component(element.elements[3]));
            }
        }
        if (!have_values || count != loaded.entries_.size()) {
            report(path, "values must hold " + std::to_string(loaded.entries_.size()) + " entries of four numbers");
            return;
        }
        // This branch reads no 8-bit table from the file, so the one this object holds is copied
        // over; otherwise the final assignment would drop it.
        if (has_full_table()) {
            loaded.allocate_full_table();
            std::memcpy(loaded.full_table(), full_table(), full_table_size * 4);
        }
    }
    *this = std::move(loaded);
}

} // namespace lv

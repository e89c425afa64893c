#include "main_window/settings_file_check.h"

#include <QChar>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <cstring>

namespace {

// Deeper than anything the program writes (a list of lists at most), shallow enough for any stack.
constexpr int max_depth = 64;

// QVariant type ids as a version 4.0 stream carries them (Qt 4's numbering).
enum stream_type : quint32
{
    type_invalid = 0,
    type_bool = 1,
    type_int = 2,
    type_uint = 3,
    type_long_long = 4,
    type_ulong_long = 5,
    type_double = 6,
    type_char = 7,
    type_map = 8,
    type_list = 9,
    type_string = 10,
    type_string_list = 11,
    type_byte_array = 12,
    type_bit_array = 13,
    type_date = 14,
    type_time = 15,
    type_date_time = 16,
    type_url = 17,
    type_locale = 18,
    type_rect = 19,
    type_rect_f = 20,
    type_size = 21,
    type_size_f = 22,
    type_line = 23,
    type_line_f = 24,
    type_point = 25,
    type_point_f = 26,
    type_reg_exp = 27,
    type_hash = 28,
    type_uuid = 30,
    type_color = 67,
    type_polygon = 71,
    type_user = 127,
    type_long = 129,
    type_short = 130,
    type_byte = 131,
    type_ulong = 132,
    type_ushort = 133,
    type_ubyte = 134,
    type_float = 135,
    type_signed_byte = 137,
    type_variant = 138,
    type_regular_expression = 141,
    type_byte_array_list = 146,
    type_nullptr = 148,
};

// Streamed sizes at version 4.0: no null flag after the type id, float as 4 bytes, QColor as spec,
// four channels and padding (11 bytes).
constexpr int color_bytes = 11;

struct fixed_size
{
    quint32 type;
    int bytes;
};

constexpr fixed_size fixed_sizes[] = {
    {type_bool, 1},    {type_int, 4},     {type_uint, 4},        {type_long_long, 8}, {type_ulong_long, 8},
    {type_double, 8},  {type_char, 2},    {type_date, 4},        {type_time, 4},      {type_date_time, 9},
    {type_rect, 16},   {type_rect_f, 32}, {type_size, 8},        {type_size_f, 16},   {type_line, 16},
    {type_line_f, 32}, {type_point, 8},   {type_point_f, 16},    {type_uuid, 16},     {type_color, color_bytes},
    {type_long, 8},    {type_short, 2},   {type_byte, 1},        {type_ulong, 8},     {type_ushort, 2},
    {type_ubyte, 1},   {type_float, 4},   {type_signed_byte, 1}, {type_nullptr, 0},
};

// The types stored under their registered names: Qt's QPolygonF (a user type at version 4.0) and the
// program's colour-point records, alone or as QVector.
struct named_type
{
    const char* name;
    int record_bytes;
    bool vector;
};

constexpr int chart_point_bytes = 4 + 4 + 2 * color_bytes + 1 + 4 + 4;         // x, y, colours, factors
constexpr int free_point_bytes = 4 * 4 + 2 * color_bytes + 1 + 4 + 4;          // positions, colours, factors
constexpr int chart_point_new_bytes = 4 + 4 + 4 + 2 * color_bytes + 1 + 3 * 4; // version, x, y, ..., factors
constexpr int free_point_new_bytes = 4 + 4 * 4 + 2 * color_bytes + 1 + 3 * 4;

constexpr named_type named_types[] = {
    {"QPolygonF", 16, true},
    {"color_chart_point", chart_point_bytes, false},
    {"free_color_point", free_point_bytes, false},
    {"color_chart_point_new", chart_point_new_bytes, false},
    {"free_color_point_new", free_point_new_bytes, false},
    {"QVector<color_chart_point>", chart_point_bytes, true},
    {"QVector<free_color_point>", free_point_bytes, true},
    {"QVector<color_chart_point_new>", chart_point_new_bytes, true},
    {"QVector<free_color_point_new>", free_point_new_bytes, true},
};

// Walks one stream without building its values; every step fails when the bytes run out.
class stream_walk
{
public:
    explicit stream_walk(const QByteArray& bytes) : data_(bytes.constData()), left_(bytes.size()) {}

    bool variant(int depth)
    {
        if (depth > max_depth)
            return false;
        quint32 type = 0;
        if (!number(type))
            return false;
        if (type == type_user)
            return user_value();
        return value(type, depth);
    }

private:
    bool skip(qint64 n)
    {
        if (n < 0 || n > left_)
            return false;
        data_ += n;
        left_ -= n;
        return true;
    }

    bool number(quint32& out)
    {
        if (left_ < 4)
            return false;
        const auto* b = reinterpret_cast<const unsigned char*>(data_);
        out = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
        return skip(4);
    }

    // A count of elements that each take at least `least` bytes: Qt reserves room for it before reading.
    bool count(quint32& n, qint64 least) { return number(n) && qint64(n) * least <= left_; }

    // QString: byte length, 0xFFFFFFFF for a null text, UTF-16 so the length is even.
    bool string()
    {
        quint32 n = 0;
        if (!number(n))
            return false;
        if (n == 0xFFFFFFFFu)
            return true;
        return n % 2 == 0 && skip(n);
    }

    // QByteArray (and a type name): byte length, 0xFFFFFFFF for a null array.
    bool byte_array()
    {
        quint32 n = 0;
        if (!number(n))
            return false;
        return n == 0xFFFFFFFFu || skip(n);
    }

    bool records(qint64 record_bytes)
    {
        quint32 n = 0;
        return count(n, record_bytes) && skip(qint64(n) * record_bytes);
    }

    bool user_value()
    {
        quint32 n = 0;
        if (!number(n) || n == 0xFFFFFFFFu || n > quint32(left_))
            return false;
        // Qt looks the name up as a C string: up to its first zero byte.
        const QByteArray name(data_, int(qstrnlen(data_, n)));
        skip(n);
        for (const named_type& type : named_types)
            if (name == type.name)
                return type.vector ? records(type.record_bytes) : skip(type.record_bytes);
        return false;
    }

    bool value(quint32 type, int depth)
    {
        for (const fixed_size& fixed : fixed_sizes)
            if (fixed.type == type)
                return skip(fixed.bytes);

        quint32 n = 0;
        switch (type) {
        case type_invalid: // Qt 4 streams wrote an empty text after an invalid value
        case type_string:
        case type_locale:
            return string();
        case type_byte_array:
        case type_url:
            return byte_array();
        case type_bit_array:
            return number(n) && skip((qint64(n) + 7) / 8);
        case type_reg_exp: // pattern, case sensitivity, syntax, minimal
            return string() && skip(3);
        case type_regular_expression: // pattern, options
            return string() && skip(4);
        case type_polygon:
            return records(8);
        case type_string_list:
        case type_byte_array_list:
            if (!count(n, 4))
                return false;
            for (quint32 i = 0; i < n; ++i)
                if (!(type == type_string_list ? string() : byte_array()))
                    return false;
            return true;
        case type_list:
            if (!count(n, 4))
                return false;
            for (quint32 i = 0; i < n; ++i)
                if (!variant(depth + 1))
                    return false;
            return true;
        case type_map:
        case type_hash:
            if (!count(n, 8))
                return false;
            for (quint32 i = 0; i < n; ++i)
                if (!string() || !variant(depth + 1))
                    return false;
            return true;
        case type_variant:
            return variant(depth + 1);
        default:
            // Types this program never stores, with layouts not walked here (fonts, images, brushes, ...).
            return false;
        }
    }

    const char* data_;
    qint64 left_;
};

// Qt's INI reader, as far as it decides which bytes form a value: a logical line runs to an end of line
// outside quotes (a backslash joins the next line) or to a ';' comment; the key ends at its first '='
// outside quotes.
struct ini_line
{
    int start = 0;
    int length = 0;
    int equals = -1;
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_special(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

bool next_ini_line(const QByteArray& data, int& pos, ini_line& line)
{
    const int size = data.size();
    bool in_quotes = false;
    line.equals = -1;
    line.start = pos;
    while (line.start < size && is_space(data.at(line.start)))
        ++line.start;

    int i = line.start;
    while (i < size) {
        if (!is_special(data.at(i))) {
            ++i;
            continue;
        }
        const char ch = data.at(i++);
        if (ch == '=') {
            if (!in_quotes && line.equals == -1)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!in_quotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            in_quotes = !in_quotes;
        } else { // ';'
            if (i == line.start + 1) {
                while (i < size && data.at(i) != '\n')
                    ++i;
                line.start = i;
            } else if (!in_quotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.length = i - line.start;
    return line.length > 0;
}

void chop_trailing_spaces(QString& text)
{
    int n = text.size();
    while (n > 0 && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The texts of one value as Qt unescapes them (no text codec: bytes are Latin-1): one text, or the
// elements of a list separated by commas outside quotes.
QStringList ini_values(const QByteArray& data, int from, int to)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList list;
    QString current;
    bool in_quotes = false;
    bool quoted = false;
    int i = from;
    const auto skip_spaces = [&] {
        while (i < to && (data.at(i) == ' ' || data.at(i) == '\t'))
            ++i;
    };

    skip_spaces();
    while (i < to) {
        const char ch = data.at(i);
        if (ch == '\\') {
            if (++i >= to)
                break;
            const char code = data.at(i++);
            bool done = false;
            for (const auto& escape : escapes) {
                if (code == escape[0]) {
                    current += QLatin1Char(escape[1]);
                    done = true;
                    break;
                }
            }
            if (done)
                continue;
            if (code == 'x') {
                if (i >= to)
                    break;
                if (hex_digit(data.at(i)) >= 0) {
                    quint32 value = 0;
                    while (i < to && hex_digit(data.at(i)) >= 0)
                        value = (value << 4) + quint32(hex_digit(data.at(i++)));
                    current += QChar(ushort(value & 0xFFFFu));
                }
            } else if (code >= '0' && code <= '7') {
                quint32 value = quint32(code - '0');
                while (i < to && data.at(i) >= '0' && data.at(i) <= '7')
                    value = (value << 3) + quint32(data.at(i++) - '0');
                current += QChar(ushort(value & 0xFFFFu));
            } else if (code == '\n' || code == '\r') {
                if (i < to) {
                    const char next = data.at(i);
                    if ((next == '\n' || next == '\r') && next != code)
                        ++i;
                }
            }
            continue;
        }
        if (ch == '"') {
            ++i;
            quoted = true;
            in_quotes = !in_quotes;
            if (!in_quotes)
                skip_spaces();
            continue;
        }
        if (ch == ',' && !in_quotes) {
            if (!quoted)
                chop_trailing_spaces(current);
            list.append(current);
            current.clear();
            quoted = false;
            ++i;
            skip_spaces();
            continue;
        }
        int j = i + 1;
        while (j < to && data.at(j) != '\\' && data.at(j) != '"' && data.at(j) != ',')
            ++j;
        current += QLatin1String(data.constData() + i, j - i);
        i = j;
    }
    if (!quoted)
        chop_trailing_spaces(current);
    list.append(current);
    return list;
}

} // namespace

bool settings_variant_is_sound(const QByteArray& stream)
{
    return stream_walk(stream).variant(0);
}

bool settings_file_is_sound(const QByteArray& contents)
{
    const QLatin1String prefix("@Variant(");
    int pos = 0;
    ini_line line;
    while (next_ini_line(contents, pos, line)) {
        // Section headers and lines without '=' hold no value.
        if (contents.at(line.start) == '[' || line.equals < 0)
            continue;
        for (const QString& text : ini_values(contents, line.equals + 1, line.start + line.length)) {
            // Qt converts a value only when it also ends with the parenthesis; it hands the stream the
            // Latin-1 bytes after the prefix (characters beyond Latin-1 become '?').
            if (!text.startsWith(prefix) || !text.endsWith(QLatin1Char(')')))
                continue;
            const QByteArray bytes = text.toLatin1();
            if (!settings_variant_is_sound(bytes.mid(prefix.size(), bytes.size() - prefix.size() - 1)))
                return false;
        }
    }
    return true;
}

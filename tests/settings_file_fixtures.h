#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// Settings files written by hand: values stored as QSettings stores types without a text form, "@Variant(" + the
// bytes of a QDataStream + ")", with counts and nesting that Qt cannot read.

// Stream bytes: numbers as big-endian 32-bit words, texts as their bytes.
struct stream_bytes
{
    QByteArray bytes;
    stream_bytes& u32(quint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v >> shift) & 0xFF));
        return *this;
    }
    stream_bytes& u8(quint8 v)
    {
        bytes.append(char(v));
        return *this;
    }
    stream_bytes& raw(const QByteArray& b)
    {
        bytes.append(b);
        return *this;
    }
    stream_bytes& zeros(int n)
    {
        bytes.append(QByteArray(n, '\0'));
        return *this;
    }
    // A type name as Qt writes it: length with the terminating zero, then the bytes and the zero.
    stream_bytes& name(const char* text)
    {
        const QByteArray b(text, int(qstrlen(text)) + 1);
        return u32(quint32(b.size())).raw(b);
    }
};

// Lists of one list, `depth` deep, around an integer, as a version 4.0 stream. Qt reads each level one call
// deeper: 30,000 levels overflow its stack.
inline QByteArray nested_lists(int depth)
{
    stream_bytes s;
    for (int i = 0; i < depth; ++i)
        s.u32(9).u32(1);
    return s.u32(2).u32(7).bytes;
}

// A QPolygonF (a user type at version 4.0) that declares 0x7FFFFFF0 points: Qt reserves them all at once.
inline QByteArray huge_polygon()
{
    return stream_bytes().u32(127).name("QPolygonF").u32(0x7FFFFFF0).bytes;
}

// Every byte as a hexadecimal escape: Qt's reader ends each at the next backslash or the parenthesis.
inline QByteArray ini_escaped(const QByteArray& stream)
{
    QByteArray out;
    for (char c : stream)
        out += "\\x" + QByteArray::number(uchar(c), 16);
    return out;
}

inline QByteArray variant_line(const QByteArray& key, const QByteArray& stream)
{
    return key + "=\"@Variant(" + ini_escaped(stream) + ")\"\n";
}

struct settings_file_case
{
    const char* what;
    QByteArray contents;
};

// Files with one value each that Qt aborts or overflows its stack on when it reads them, among sound keys.
inline std::vector<settings_file_case> damaged_settings_files()
{
    const QByteArray sound = "[General]\nmode=2\ndir_save=/stored/folder\n";
    // The same lists at the version Qt reads "@DateTime(" values with: a null flag after each type.
    stream_bytes deep_5_6;
    for (int i = 0; i < 30000; ++i)
        deep_5_6.u32(9).u8(0).u32(1);
    deep_5_6.u32(2).u8(0).u32(7);
    // With a byte-order mark Qt decodes the file as UTF-8 and hands the stream the Latin-1 of what it decoded:
    // each three-byte euro sign becomes one '?', so the list's second value starts four bytes earlier than the raw
    // bytes show, at the huge polygon that a 127-byte array seems to hold.
    QByteArray held = huge_polygon().mid(4);
    held += QByteArray(127 - held.size(), '\0');
    const QByteArray shifted = "shifted=@Variant(" + ini_escaped(stream_bytes().u32(9).u32(2).u32(12).u32(6).bytes) +
                               "\xE2\x82\xAC\xE2\x82\xAC" +
                               ini_escaped(stream_bytes().u32(12).u32(127).raw(held).bytes) + ")\n";
    return {
        // Octal and short escapes, as a hand edit would leave them.
        {"polygon of 0x7FFFFFF0", sound + R"x(anything="@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0)")x"
                                          "\n"},
        {"without quotes", sound + R"x(anything=@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0))x"
                                   "\n"},
        {"lists nested 30,000 deep", sound + variant_line("deep", nested_lists(30000))},
        {"in a list of values",
         sound + "floats=@Variant(\\0\\0\\0\\x87?\\0\\0\\0), @Variant(" + ini_escaped(nested_lists(30000)) + ")\n"},
        {"in a later section", sound + "[group]\nkey=1\n" + variant_line("deep", nested_lists(30000))},
        {"after a backslash that joins lines",
         sound + "deep=\\\n\"@Variant(" + ini_escaped(nested_lists(30000)) + ")\"\n"},
        {"written as a date and time", sound + "deep=@DateTime(" + ini_escaped(deep_5_6.bytes) + ")\n"},
        {"after a comment that a carriage return ends", sound + "; note\r" + variant_line("deep", nested_lists(30000))},
        {"after a byte-order mark", "\xEF\xBB\xBF" + sound + shifted},
    };
}

// A list that declares 200,000,000 values in 16 bytes: Qt reserves 1.6 GB for it at once (below its own 2 GiB
// limit of one block), which the check's memory bound refuses in every build: more than the whole address space of a
// Release child, more than the largest block a sanitizer build's allocator gives. 800 MB would fit in a Release
// child beside the program.
inline settings_file_case beyond_memory_bound_settings_file()
{
    return {"list of 200,000,000",
            "[General]\nmode=2\n" + variant_line("many", stream_bytes().u32(9).u32(200000000).u32(2).u32(1).bytes)};
}

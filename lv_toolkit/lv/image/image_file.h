#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace lv {

// An image file opened for reading, the one way the loader opens one. Anything but a regular file (a FIFO, a
// device, a directory) is refused before it is opened for reading, since reading it could block for ever. Qt
// resource paths (":/...") are read through QFile.
class image_file
{
public:
    explicit image_file(const QString& path);
    ~image_file();
    image_file(const image_file&) = delete;
    image_file& operator=(const image_file&) = delete;

    bool is_open() const { return descriptor_ >= 0 || resource_.isOpen(); }
    // Why the file did not open, in words a message box can show.
    const QString& failure() const { return failure_; }
    std::uint64_t size() const { return size_; }
    // The open regular file's descriptor (the file keeps it); -1 for a Qt resource.
    int descriptor() const { return descriptor_; }

    // Up to count bytes from offset (fewer at the end of the file); throws std::bad_alloc when they do not fit in
    // memory. Empty after a read error.
    QByteArray read(std::uint64_t offset, std::uint64_t count);
    // Up to count bytes from offset into target, which holds them; the number read (fewer at the end of the file),
    // or -1 after a read error.
    std::int64_t read_into(std::uint64_t offset, std::uint64_t count, char* target);

    // Whether path names something that is there but is no regular file (a FIFO, a device, a folder), without
    // opening it: nothing should try to read it.
    static bool is_special_file(const QString& path);

private:
    int descriptor_ = -1;
    QFile resource_;
    std::uint64_t size_ = 0;
    QString failure_;
};

} // namespace lv

#pragma once

#include "lv/image/image_simple.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

// The three images the window works on.
enum class image_slot
{
    to_match,
    reference,
    preview
};

// One slot: the image, the file it came from (empty for a pasted image or one taken from Photoshop) and the
// application-data copy that keeps an image without a file across runs.
struct image_slot_state
{
    lv::image_unified<lv::image_freeimage> image;
    QString file;
    QString working_copy;
    // The generation of the image the working copy holds (0: none known), so that an image restored from its copy
    // is not written again unchanged.
    std::uint64_t copy_generation = 0;
};

// The one owner of the To Match, Reference and Preview images. Every way an image reaches a slot (load, drop,
// paste, folder step, Photoshop, restore, the Preview's own loads) ends in install, and installed tells the
// window once the slot holds the new image.
class image_slots : public QObject
{
    Q_OBJECT

public:
    explicit image_slots(QObject* parent = nullptr);

    image_slot_state& operator[](image_slot slot) { return states[index(slot)]; }
    const image_slot_state& operator[](image_slot slot) const { return states[index(slot)]; }

    // The slot takes the image and its file (empty: no file of its own), then installed is emitted.
    void install(image_slot slot, lv::image_unified<lv::image_freeimage>&& image, const QString& file);
    // Changes with every new image of the slot, also one assigned to it directly; never 0.
    std::uint64_t generation(image_slot slot) const;
    // The working copies live in this folder (with a trailing separator) under fixed names.
    void set_working_copy_folder(const QString& folder);
    // The fixed file name of a slot's working copy.
    static QString working_copy_name(image_slot slot);

signals:
    void installed(image_slot slot);

private:
    static std::size_t index(image_slot slot) { return static_cast<std::size_t>(slot); }
    std::array<image_slot_state, 3> states;
};

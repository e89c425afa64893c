#include "main_window/image_slots.h"

#include <utility>

image_slots::image_slots(QObject* parent) : QObject(parent) {}

void image_slots::install(image_slot slot, lv::image_unified<lv::image_freeimage>&& image, const QString& file)
{
    image_slot_state& state = (*this)[slot];
    state.image = std::move(image);
    state.file = file;
    emit installed(slot);
}

std::uint64_t image_slots::generation(image_slot slot) const
{
    return (*this)[slot].image.image.generation();
}

void image_slots::set_working_copy_folder(const QString& folder)
{
    for (image_slot slot : {image_slot::to_match, image_slot::reference, image_slot::preview})
        (*this)[slot].working_copy = folder + working_copy_name(slot);
}

QString image_slots::working_copy_name(image_slot slot)
{
    switch (slot) {
    case image_slot::to_match:
        return QStringLiteral("image_before_data.png");
    case image_slot::reference:
        return QStringLiteral("image_after_data.png");
    case image_slot::preview:
        break;
    }
    return QStringLiteral("image_preview_data.png");
}

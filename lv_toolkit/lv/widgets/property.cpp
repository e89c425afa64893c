/*
 * Builds the property lists that a layout call takes: assigning to a descriptor yields a vector of
 * one entry, and the comma operators join descriptors and vectors into longer ones. The entry for
 * an assigned value points at a copy that shares its descriptor's id, so it can still be matched
 * to that descriptor.
 */
#include "lv/widgets/property.h"

namespace lv {

int property::_type_counter = 0;

property_vector& property_vector::append(const property_vector& other)
{
    insert(end(), other.begin(), other.end());
    // The copied entries may point into these snapshots and would dangle once the other vector is
    // gone.
    snapshots.insert(snapshots.end(), other.snapshots.begin(), other.snapshots.end());
    return *this;
}

property_vector property::operator,(property_vector properties)
{
    // The descriptor goes last although it stands left of the comma, and the entry is the
    // descriptor itself, not a snapshot.
    properties.push_back(this);
    return properties;
}

property_vector operator,(property_vector properties, property& descriptor)
{
    properties.push_back(&descriptor);
    return properties;
}

property_vector operator,(property_vector first, const property_vector& second)
{
    return first.append(second);
}

bool operator==(const property* entry, const property& descriptor)
{
    // A snapshot carries the id of its descriptor, so the two compare equal; a null entry matches
    // nothing.
    return entry && entry->id == descriptor.id;
}

property_vector property_type<int, 1>::operator=(int new_value)
{
    value = new_value;
    // Copied after the assignment so that it holds the new value; the copy constructor keeps the
    // id and does not advance _type_counter.
    auto snapshot = std::make_shared<property_type<int, 1>>(*this);
    property_vector result{snapshot.get()};
    result.snapshots.push_back(snapshot);
    return result;
}

property_vector property_type<QString, 1>::operator=(const QString& new_value)
{
    value = new_value;
    auto snapshot = std::make_shared<property_type<QString, 1>>(*this);
    property_vector result{snapshot.get()};
    result.snapshots.push_back(snapshot);
    return result;
}

// One translation unit, so the ids follow this order.
namespace qt::property {
property_type<int, 4> margin;
property_type<int, 1> margin_top;
property_type<int, 1> margin_bottom;
property_type<int, 1> margin_left;
property_type<int, 1> margin_right;
property_type<int, 4> padding;
property_type<int, 1> padding_top;
property_type<int, 1> padding_bottom;
property_type<int, 1> padding_left;
property_type<int, 1> padding_right;
property_type<int, 1> width;
property_type<int, 1> height;
property_type<int, 2> size;
property_type<QString, 1> style_sheet;
property_type<QString, 1> background_style_sheet;
property_type<void, 1> background_disable;
property_type<int, 1> row_height;
property_type<int, 1> row_span;
property_type<int, 1> column_span;
property_type<int, 1> column_width;
property_type<void, 1> hide;
property_type<void, 1> disable;
property_type<int, 1> cell_column_width;
property_type<void, 1> newline;
property_type<int, 1> offset_x;
property_type<int, 1> offset_y;
property_type<int, 2> offset;
property_type<void, 1> widget_size;
property_type<void, 1> widget_size_as_cell_column_width;
} // namespace qt::property

} // namespace lv

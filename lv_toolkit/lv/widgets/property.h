#pragma once

#include <QString>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace lv {

class property;

// The properties of one layout call. Entries point at descriptors; an assigned value is held in a snapshot
// that the vector keeps alive, so reassigning a descriptor never changes a vector made earlier.
class property_vector : public std::vector<property*>
{
public:
    property_vector() = default;
    property_vector(std::initializer_list<property*> entries) : std::vector<property*>(entries) {}

    // Appends the entries of another vector, keeping its snapshots alive as well.
    property_vector& append(const property_vector& other);

    std::vector<std::shared_ptr<property>> snapshots;
};

// A named layout parameter; every constructed descriptor takes its own id from `_type_counter`.
class property
{
public:
    property() : id(_type_counter++) {}
    property(const property&) = default;
    property& operator=(const property&) = delete;
    virtual ~property() = default;

    // Appends this descriptor at the end of the vector.
    property_vector operator,(property_vector properties);

    const int id;
    static int _type_counter;
};

bool operator==(const property* entry, const property& descriptor);
// A vector followed by a descriptor: the descriptor is appended.
property_vector operator,(property_vector properties, property& descriptor);
// Two vectors: one vector of both, in order.
property_vector operator,(property_vector first, const property_vector& second);

template <typename T, int N> class property_type;

// A numeric property.
template <> class property_type<int, 1> : public property
{
public:
    property_vector operator=(int new_value);
    int value = 0;
};

// A multi-valued property: a call stores the given values and repeats the last one up to N.
template <int N> class property_type<int, N> : public property
{
public:
    property_type() : value(N, 0) {}

    template <typename... Args> property_vector operator()(Args... values)
    {
        static_assert(sizeof...(Args) > 0, "at least one value");
        const std::vector<int> given{static_cast<int>(values)...};
        auto snapshot = std::make_shared<property_type>(*this);
        snapshot->value.clear();
        for (int i = 0; i < N; ++i)
            snapshot->value.push_back(given[std::min<std::size_t>(static_cast<std::size_t>(i), given.size() - 1)]);
        value = snapshot->value;
        property_vector result{snapshot.get()};
        result.snapshots.push_back(snapshot);
        return result;
    }

    std::vector<int> value;
};

// A text property.
template <> class property_type<QString, 1> : public property
{
public:
    property_vector operator=(const QString& new_value);
    QString value;
};

// A flag: passed by itself.
template <> class property_type<void, 1> : public property
{
};

inline property_vector _convert_to_property_vector(property_type<void, 1>& flag)
{
    return property_vector{&flag};
}
inline property_vector _convert_to_property_vector(const property_vector& properties)
{
    return properties;
}
inline property_vector make_property_vector()
{
    return property_vector();
}

template <typename A>
struct is_property_argument : std::integral_constant<bool, std::is_same_v<std::decay_t<A>, property_type<void, 1>> ||
                                                               std::is_convertible_v<std::decay_t<A>, property_vector>>
{
};

// The layout's descriptors, constructed at program start in this order.
namespace qt::property {
extern property_type<int, 4> margin;
extern property_type<int, 1> margin_top;
extern property_type<int, 1> margin_bottom;
extern property_type<int, 1> margin_left;
extern property_type<int, 1> margin_right;
extern property_type<int, 4> padding;
extern property_type<int, 1> padding_top;
extern property_type<int, 1> padding_bottom;
extern property_type<int, 1> padding_left;
extern property_type<int, 1> padding_right;
extern property_type<int, 1> width;
extern property_type<int, 1> height;
extern property_type<int, 2> size;
extern property_type<QString, 1> style_sheet;
extern property_type<QString, 1> background_style_sheet;
extern property_type<void, 1> background_disable;
extern property_type<int, 1> row_height;
extern property_type<int, 1> row_span;
extern property_type<int, 1> column_span;
extern property_type<int, 1> column_width;
extern property_type<void, 1> hide;
extern property_type<void, 1> disable;
extern property_type<int, 1> cell_column_width;
extern property_type<void, 1> newline;
extern property_type<int, 1> offset_x;
extern property_type<int, 1> offset_y;
extern property_type<int, 2> offset;
extern property_type<void, 1> widget_size;
extern property_type<void, 1> widget_size_as_cell_column_width;
} // namespace qt::property

} // namespace lv

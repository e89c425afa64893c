#pragma once

#include <QString>
#include <QVariant>

namespace lv {

// A settings key spelled once, with the type its value has and the value it stands for while absent. It reads
// through a conversion that checks the stored value and writes the type the settings file has always held, so that
// the reader and the writer of a key cannot drift apart. `Read` is what a reader gets, `Write` what a writer gives.
template <typename Read, typename Write = Read> struct settings_key
{
    const char* name;
    Read (*from_setting)(const QVariant&);
    QVariant (*to_setting)(const Write&);
    // The stored value an absent key reads as; none: the conversion of an empty value.
    QVariant (*absent)() = nullptr;

    QString text() const { return QString::fromLatin1(name); }
    // The default, converted as a stored value would be.
    Read default_value() const { return from_setting(absent ? absent() : QVariant()); }
};

// Values are taken as the key's type (a parameter of this form takes no part in deduction), so that text
// expressions and literals convert to it.
template <typename T> struct settings_value_type
{
    using type = T;
};

// The store is anything that reads and writes values by key as QSettings does: the application's settings owner, a
// settings_source handed down, or a QSettings of a test.
template <typename Store, typename R, typename W> bool holds_setting(const Store& store, const settings_key<R, W>& key)
{
    return store.contains(key.text());
}

// The stored value converted; an absent key reads as its default.
template <typename Store, typename R, typename W> R read_setting(const Store& store, const settings_key<R, W>& key)
{
    return holds_setting(store, key) ? key.from_setting(store.value(key.text())) : key.default_value();
}

// The stored value converted, or `absent` when the store does not hold the key.
template <typename Store, typename R, typename W>
R read_setting(const Store& store, const settings_key<R, W>& key, const typename settings_value_type<R>::type& absent)
{
    return holds_setting(store, key) ? key.from_setting(store.value(key.text())) : absent;
}

template <typename Store, typename R, typename W>
void write_setting(Store& store, const settings_key<R, W>& key, const typename settings_value_type<W>::type& value)
{
    store.setValue(key.text(), key.to_setting(value));
}

// The plain conversions, and keys made with them.
inline QString text_from_setting(const QVariant& value)
{
    return value.toString();
}
inline bool flag_from_setting(const QVariant& value)
{
    return value.toBool();
}
template <typename T> QVariant plain_to_setting(const T& value)
{
    return QVariant::fromValue(value);
}
constexpr settings_key<QString> text_setting(const char* name, QVariant (*absent)() = nullptr)
{
    return {name, &text_from_setting, &plain_to_setting<QString>, absent};
}
constexpr settings_key<bool> flag_setting(const char* name, QVariant (*absent)() = nullptr)
{
    return {name, &flag_from_setting, &plain_to_setting<bool>, absent};
}

} // namespace lv

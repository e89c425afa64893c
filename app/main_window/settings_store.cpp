#include "main_window/settings_store.h"

settings_store::settings_store() = default;

settings_store::settings_store(const QString& ini_file) : file_(ini_file, QSettings::IniFormat) {}

settings_store::~settings_store() = default;

bool settings_store::contains(const QString& key) const
{
    return file_.contains(key);
}

QVariant settings_store::value(const QString& key) const
{
    return file_.value(key);
}

QVariant settings_store::value(const QString& key, const QVariant& absent) const
{
    return file_.value(key, absent);
}

void settings_store::setValue(const QString& key, const QVariant& value)
{
    file_.setValue(key, value);
}

void settings_store::remove(const QString& key)
{
    file_.remove(key);
}

void settings_store::sync()
{
    file_.sync();
}

QString settings_store::fileName() const
{
    return file_.fileName();
}

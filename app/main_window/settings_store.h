#pragma once

#include "lv/foundation/settings_source.h"

#include <QSettings>
#include <QString>
#include <QVariant>

// The program's settings: the one owner of the settings file. Every key, with its type and default, is in
// settings_keys.h and is read and written through read_setting / write_setting; the parts below the main window
// (toolkit views, the Photoshop area) are handed values, or this store as an lv::settings_source, and never open
// the file themselves.
class settings_store : public lv::settings_source
{
public:
    // The file of the application's organisation and name, where Qt keeps it.
    settings_store();
    // An INI file of the path (tools and tests).
    explicit settings_store(const QString& ini_file);
    ~settings_store() override;

    settings_store(const settings_store&) = delete;
    settings_store& operator=(const settings_store&) = delete;

    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    QVariant value(const QString& key, const QVariant& absent) const;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key);
    // Writes what changed to the disk now.
    void sync();
    QString fileName() const;

private:
    QSettings file_;
};

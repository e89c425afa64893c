#pragma once

#include "lv/foundation/settings_source.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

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

    // A store that no file backs: it starts empty, and what is written to it lasts until the program ends (when the
    // settings file is damaged and must stay where it is, nothing is written over it).
    static std::unique_ptr<settings_store> in_memory();

    // The file that the default store opens, known before it is opened (Qt reads the file when the store opens).
    static QString default_file_name();

    bool contains(const QString& key) const override;
    QVariant value(const QString& key) const override;
    QVariant value(const QString& key, const QVariant& absent) const;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key);
    // Writes what changed to the disk now.
    void sync();
    // Empty for a store held in memory.
    QString fileName() const;

private:
    struct memory_tag
    {
    };
    explicit settings_store(memory_tag);

    // Null for a store held in memory.
    std::unique_ptr<QSettings> file_;
    QVariantMap memory_;
};

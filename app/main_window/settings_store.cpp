/*
 * Forwards settings calls to a QSettings object or, when there is none, to a map in memory. The
 * constructor makes that choice once for the object's life, and the methods find it again by
 * testing file_ for null. Without a file, sync does nothing and fileName gives an empty text.
 */
#include "main_window/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

settings_store::settings_store() : file_(std::make_unique<QSettings>()) {}

settings_store::settings_store(const QString& ini_file)
    : file_(std::make_unique<QSettings>(ini_file, QSettings::IniFormat))
{
}

// Leaves file_ null, and that alone sends the later calls to memory_.
settings_store::settings_store(memory_tag) {}

settings_store::~settings_store() = default;

std::unique_ptr<settings_store> settings_store::in_memory()
{
    // std::make_unique cannot reach the private constructor, so the object is made with new and
    // handed straight to its owner.
    return std::unique_ptr<settings_store>(new settings_store(memory_tag{}));
}

QString settings_store::default_file_name()
{
    // Where Qt puts a user's native settings on Linux: the XDG configuration folder, then the organisation's
    // folder (its name, else its domain) and the application's file.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QCoreApplication::organizationDomain();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    // With the folder /home/u/.config, the organisation Org and the application App this gives
    // /home/u/.config/Org/App.conf.
    return folder + "/" + organization + "/" + QCoreApplication::applicationName() + ".conf";
}

bool settings_store::contains(const QString& key) const
{
    return file_ ? file_->contains(key) : memory_.contains(key);
}

QVariant settings_store::value(const QString& key) const
{
    // A key that is absent gives an invalid QVariant in both cases.
    return file_ ? file_->value(key) : memory_.value(key);
}

QVariant settings_store::value(const QString& key, const QVariant& absent) const
{
    return file_ ? file_->value(key, absent) : memory_.value(key, absent);
}

void settings_store::setValue(const QString& key, const QVariant& value)
{
    if (file_)
        file_->setValue(key, value);
    else
        memory_.insert(key, value);
}

void settings_store::remove(const QString& key)
{
    if (file_)
        file_->remove(key);
    else
        memory_.remove(key);
}

void settings_store::sync()
{
    if (file_)
        file_->sync();
}

QString settings_store::fileName() const
{
    return file_ ? file_->fileName() : QString();
}

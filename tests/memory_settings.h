#pragma once

#include "lv/foundation/settings_source.h"

#include <QVariantMap>

// Settings held in memory, for a part that is handed its settings rather than opening the file.
class memory_settings : public lv::settings_source
{
public:
    QVariantMap values;

    bool contains(const QString& key) const override { return values.contains(key); }
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
};

/*
 * Drives the version selector through its combo box and an in-memory settings store. A selector
 * has no combo box until set_versions is called, so each test calls that first, then reads the
 * current index or emits a choice and looks at what was stored. The last check expects the factory
 * function to return no selector at all.
 */
#include "photoshop/photoshop_api.h"
#include "photoshop/photoshop_version_selector.h"

#include "memory_settings.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// The blank and the second "2024" must be dropped, which leaves 2024, 2025 and 2026 at indexes 0,
// 1 and 2.
const QStringList versions = {"2024", "2025", "", "2024", "2026"};

QVariant version_2024()
{
    return QStringLiteral("2024");
}
QVariant version_2025()
{
    return QStringLiteral("2025");
}

TEST(photoshop_version_selector, shows_the_stored_version_among_the_listed_ones)
{
    memory_settings settings;
    const lv::settings_key<QString> key = lv::text_setting("photoshop_version", &version_2025);
    struct stored_case
    {
        const char* stored; // nullptr: absent
        int index;
    };
    // An absent value falls back to the key's default, 2025, at index 1; 2026 is at index 2; 2019
    // is not in the list, so nothing is selected.
    for (const stored_case c : {stored_case{nullptr, 1}, stored_case{"2026", 2}, stored_case{"2019", -1}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        if (c.stored)
            settings.values.insert(key.text(), QString::fromLatin1(c.stored));
        else
            settings.values.remove(key.text());
        lv::photoshop_version_selector selector(&settings, false, true, key);
        EXPECT_EQ(selector.combo(), nullptr);
        selector.set_versions(versions);
        ASSERT_NE(selector.combo(), nullptr);
        EXPECT_EQ(selector.combo()->count(), 3);
        EXPECT_EQ(selector.combo()->itemText(2), QStringLiteral("2026"));
        EXPECT_EQ(selector.combo()->currentIndex(), c.index);
        // Filling the list stores nothing.
        EXPECT_EQ(settings.contains(key.text()), c.stored != nullptr);
    }
}

TEST(photoshop_version_selector, a_choice_is_stored_under_its_entry)
{
    memory_settings settings;
    const lv::settings_key<QString> key = photoshop_keys::version;
    lv::photoshop_version_selector selector(&settings, true, false, key);
    selector.set_versions(versions);
    // Nothing is stored yet under this key, and no entry is selected.
    EXPECT_EQ(selector.combo()->currentIndex(), -1);
    // Qt sends activated for a user's choice, not when code sets the index, so the test emits it
    // by hand. Index 1 is 2025.
    emit selector.combo()->activated(1);
    EXPECT_EQ(settings.value(key.text()).toString(), QStringLiteral("2025"));
    EXPECT_EQ(selector.stored_version(), QStringLiteral("2025"));

    // Without settings the default shows and nothing is stored.
    lv::photoshop_version_selector detached(nullptr, false, false,
                                            lv::text_setting("photoshop_version", &version_2024));
    detached.set_versions(versions);
    EXPECT_EQ(detached.combo()->currentIndex(), 0);
    emit detached.combo()->activated(2);
    // Index 2 stands for 2026; the 2025 stored by the first selector must remain.
    EXPECT_EQ(settings.value(key.text()).toString(), QStringLiteral("2025"));

    // This platform lists no versions: the settings dialog gets no selector.
    EXPECT_EQ(lv::photoshop_api::create_version_selector(&settings, false, true,
                                                         lv::photoshop_api::default_ps_version_key, nullptr),
              nullptr);
}

} // namespace

#pragma once

#include <QByteArray>
#include <QtGlobal>

// The environment variables that place a user's settings, data and caches, each as a folder below a home.
struct home_variable
{
    const char* name;
    const char* below_home;
};
inline constexpr home_variable home_variables[] = {{"HOME", ""},
                                                   {"XDG_CONFIG_HOME", "/.config"},
                                                   {"XDG_DATA_HOME", "/.local/share"},
                                                   {"XDG_CACHE_HOME", "/.cache"},
                                                   {"XDG_STATE_HOME", "/.local/state"}};

// Points them all at the home folder root, so that nothing reads or writes the user's own files.
inline void set_home_variables(const QByteArray& root)
{
    for (const home_variable& variable : home_variables)
        qputenv(variable.name, root + variable.below_home);
}

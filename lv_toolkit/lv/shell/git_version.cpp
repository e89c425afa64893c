/*
 * Serves the identifiers that the build supplies as macros, singly, as a map or as text.
 */
#include "lv/shell/git_version.h"

// Written by the build from the source tree's history (cmake/shell.cmake).
#include "tq_git_versions.h"

// Filled during static initialisation, so static initialisers in other source files must not rely
// on it. The map's key order is the order of the formatted lines.
const std::map<std::string, std::string> git_version::_versions = {
    {"application", TQ_GIT_VERSION_APPLICATION},
    {"lv_infrastructure", TQ_GIT_VERSION_LV_INFRASTRUCTURE},
    {"lv_toolkit", TQ_GIT_VERSION_LV_TOOLKIT},
};

std::string git_version::version()
{
    return TQ_GIT_VERSION_APPLICATION;
}

std::map<std::string, std::string> git_version::versions()
{
    return _versions;
}

std::string git_version::versions_formatted()
{
    std::string text;
    for (const auto& [name, identifier] : _versions)
        text += "Component: " + name + "\tVersion: " + identifier + "\n";
    return text;
}

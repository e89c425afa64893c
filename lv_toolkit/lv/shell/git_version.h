#pragma once

#include <map>
#include <string>

// Source-control identifiers of the application and of the toolkit components it was built from.
class git_version
{
public:
    static std::string version();
    static std::map<std::string, std::string> versions();
    // "Component: <name>\tVersion: <identifier>\n" per component, in name order.
    static std::string versions_formatted();

private:
    static const std::map<std::string, std::string> _versions;
};

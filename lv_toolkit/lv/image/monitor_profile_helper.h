#pragma once

#include <QObject>
#include <QString>

#include <lcms2.h>

class QWindow;

namespace lv {

// The display's colour profile. On X11 the profile of screen n is the root window property
// _ICC_PROFILE (screen 0) or _ICC_PROFILE_n, as colour-managed desktops publish it; the main
// display is preferred where a window spans several. Where no profile is published (no X
// server, the offscreen platform, nothing set) the display is taken to be sRGB.
// Every returned handle belongs to the caller (cmsCloseProfile).
class monitor_profile_helper : public QObject
{
    Q_OBJECT

public:
    explicit monitor_profile_helper(QObject* parent = nullptr);

    cmsHPROFILE get_primary_display_profile();
    // The profile of the display that shows the window (a widget's windowHandle()); null for no window.
    cmsHPROFILE get_display_profile(QWindow* window, bool* found);
    cmsHPROFILE get_display_profile(QWindow* window);
    // Emits profile_changed when the window moved to another screen with a profile of its own.
    void window_moved(QWindow* window);

    static QString get_profile_description(void* profile);
    static QString get_profile_manufacturer(void* profile);
    static QString get_profile_model(void* profile);
    static QString get_profile_copyright(void* profile);

    // The screen number last seen, -1 before the first window_moved.
    int screen_number = -1;
    // The owner's display profile (the main window stores the primary display's here); never
    // closed by this object.
    cmsHPROFILE display_profile = nullptr;

signals:
    void profile_changed(cmsHPROFILE new_profile, const QString& profile_description);
};

// The profile's text of the given kind (English, US), ending before its first NUL; empty for a
// null profile or one without that text.
QString get_profile_info(void* profile, cmsInfoType type);

} // namespace lv

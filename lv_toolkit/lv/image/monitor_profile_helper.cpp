/*
 * Finds the ICC profile of the display a window is on and tells listeners when the window changes
 * screen. window_moved() compares the window's screen number with the last one seen; on a change
 * get_display_profile() picks a screen the window touches and opens its published profile through
 * lcms2. The new handle goes out with the signal or, if nobody listens, is closed. The profile
 * text getters all go through get_profile_info().
 */
#include "lv/image/monitor_profile_helper.h"

#include "lv/image/x11_display_profile.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QScreen>
#include <QWindow>

#include <mutex>
#include <vector>

namespace lv {

namespace {

// The display's profile from its published ICC bytes; the built-in sRGB profile when none is
// published, which is what an unmanaged Linux display shows.
cmsHPROFILE open_display_profile(int screen_index)
{
    const std::vector<unsigned char> bytes = read_x11_display_profile(screen_index);
    if (bytes.empty()) {
        static std::once_flag said;
        std::call_once(said, [] {
            qDebug() << "No display ICC profile is published (_ICC_PROFILE); the display is taken to be sRGB";
        });
        return cmsCreate_sRGBProfile();
    }
    // Bytes that lcms2 cannot open give null, not sRGB: the fallback is for an absent profile
    // alone.
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!profile)
        qDebug() << "cmsOpenProfileFromMem failed";
    return profile;
}

} // namespace

monitor_profile_helper::monitor_profile_helper(QObject* parent) : QObject(parent) {}

cmsHPROFILE monitor_profile_helper::get_primary_display_profile()
{
    // The primary screen publishes its profile as _ICC_PROFILE.
    return open_display_profile(0);
}

// found is written only on success, so the caller must set it to false first. It tells that a
// screen was found; the profile may still be null.
cmsHPROFILE monitor_profile_helper::get_display_profile(QWindow* window, bool* found)
{
    if (!window)
        return nullptr;
    const QRect rect(window->mapToGlobal(QPoint(0, 0)), window->size());
    qDebug() << "Rect is" << rect;

    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QScreen*> showing;
    for (QScreen* screen : screens)
        if (screen->geometry().intersects(rect))
            showing.append(screen);
    qDebug() << "The requested widget is displayed on" << showing.size() << "displays";
    if (showing.isEmpty()) {
        qDebug() << "Window is not displayed on any displays...?";
        return nullptr;
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen wins however little of the window it shows; otherwise the first touched
    // screen in Qt's order is taken. With screens A (primary) and B, a window on B alone gives
    // index 1.
    QScreen* chosen = showing.contains(primary) ? primary : showing.first();
    const int index = chosen == primary ? 0 : int(screens.indexOf(chosen));
    cmsHPROFILE profile = open_display_profile(index);
    if (found)
        *found = true;
    return profile;
}

cmsHPROFILE monitor_profile_helper::get_display_profile(QWindow* window)
{
    return get_display_profile(window, nullptr);
}

void monitor_profile_helper::window_moved(QWindow* window)
{
    if (!window)
        return;
    const int n = int(QGuiApplication::screens().indexOf(window->screen()));
    // The first call only records the screen and emits nothing.
    if (screen_number == -1) {
        screen_number = n;
        return;
    }
    if (screen_number == n)
        return;
    // Stored before the lookup, so a failed one is not repeated at each further move on the same
    // screen.
    screen_number = n;
    bool found = false;
    cmsHPROFILE profile = get_display_profile(window, &found);
    const QMetaMethod signal = QMetaMethod::fromSignal(&monitor_profile_helper::profile_changed);
    if (!signal.isValid())
        qWarning() << "signal_meta is invalid";
    // Emitting hands the handle to the receiver, who has to close it. Without a receiver it would
    // leak, hence the check and the close below.
    if (found && signal.isValid() && isSignalConnected(signal)) {
        emit profile_changed(profile, get_profile_description(profile));
        return;
    }
    qDebug() << "Profile not changed or nobody cares about it...";
    if (profile)
        cmsCloseProfile(profile);
}

QString monitor_profile_helper::get_profile_description(void* profile)
{
    return get_profile_info(profile, cmsInfoDescription);
}

QString monitor_profile_helper::get_profile_manufacturer(void* profile)
{
    return get_profile_info(profile, cmsInfoManufacturer);
}

QString monitor_profile_helper::get_profile_model(void* profile)
{
    return get_profile_info(profile, cmsInfoModel);
}

QString monitor_profile_helper::get_profile_copyright(void* profile)
{
    return get_profile_info(profile, cmsInfoCopyright);
}

QString get_profile_info(void* profile, cmsInfoType type)
{
    if (!profile)
        return QString();
    // With no buffer lcms2 returns the size needed, in bytes.
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, type, "en", "US", nullptr, 0);
    if (bytes == 0)
        return QString();
    // One element more than needed keeps the text terminated: "sRGB" with its NUL takes 20 bytes,
    // so 6 elements, and the scan below stops at length 4.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (cmsGetProfileInfo(profile, type, "en", "US", text.data(), bytes) == 0)
        return QString();
    std::size_t length = 0;
    while (length < text.size() && text[length] != L'\0')
        ++length;
    // The cast to 32-bit code points holds only for a 4-byte wchar_t; elsewhere the build stops
    // here.
    static_assert(sizeof(wchar_t) == 4, "wchar_t holds UCS-4 here");
    return QString::fromUcs4(reinterpret_cast<const uint*>(text.data()), int(length));
}

} // namespace lv

/*
 * Fetches a screen's ICC profile from a root window property, over a display connection that is
 * opened and closed within the one call.
 */
#include "lv/image/x11_display_profile.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace lv {

std::vector<unsigned char> read_x11_display_profile(int screen_index)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    std::vector<unsigned char> bytes;
    const std::string name = screen_index <= 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(screen_index);
    // True looks up an existing atom only, so a server without the property gives None and gains
    // no new atom.
    const Atom atom = XInternAtom(display, name.c_str(), True);
    if (atom != None) {
        // Profiles are far below 64 MB; a larger property is not taken.
        const long max_words = 16L * 1024 * 1024;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, max_words, False,
                                              AnyPropertyType, &type, &format, &count, &remaining, &data);
        // The length limit counts 32-bit units; a remaining above 0 means the property was cut
        // there, and a partial profile is dropped.
        if (status == Success && data && format == 8 && count > 0 && remaining == 0)
            bytes.assign(data, data + count);
        if (data)
            XFree(data);
    }
    XCloseDisplay(display);
    return bytes;
}

} // namespace lv

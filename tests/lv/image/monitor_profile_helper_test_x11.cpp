// Xlib stays in this file: its macros (None, Bool, Status) clash with Qt's and GoogleTest's names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

bool x11_display_answers(const std::string& display_name)
{
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

// Publishes bytes as an 8-bit CARDINAL root window property, as colour-managed desktops do.
bool x11_set_root_property(const std::string& display_name, const std::string& name,
                           const std::vector<unsigned char>& bytes)
{
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        return false;
    const Atom atom = XInternAtom(display, name.c_str(), False);
    XChangeProperty(display, DefaultRootWindow(display), atom, XA_CARDINAL, 8, PropModeReplace, bytes.data(),
                    int(bytes.size()));
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

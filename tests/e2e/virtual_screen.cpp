/*
 * Starts Xvfb as a child process and connects to it, learning the display number the server picks
 * through a pipe. It also finds windows on that display by their _NET_WM_NAME title, with a
 * depth-first walk of the window tree. The constructor blocks until the server writes its number
 * or the pipe closes. Any failure leaves the name empty and display() null.
 */
#include "e2e/virtual_screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace zv::test {

VirtualScreen::VirtualScreen() {
    int pipe_fds[2];
    // If the pipe cannot be made, no server starts and display() stays null.
    if (pipe(pipe_fds) != 0) {
        return;
    }
    // Xvfb writes the display number it chose to this descriptor; it must survive the exec.
    server_ =
        std::make_unique<ChildProcess>("/usr/bin/Xvfb", std::map<std::string, std::string>{},
                                       std::vector<std::string>{"-displayfd", std::to_string(pipe_fds[1]), "-screen",
                                                                "0", "1600x1000x24", "-nolisten", "tcp"});
    // The parent closes its write end here, so read sees end of file if the server exits without
    // writing, instead of waiting on the parent's own copy.
    close(pipe_fds[1]);
    std::string number;
    char c = 0;
    // The number ends at a newline; for example, "1\n" gives the name ":1".
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipe_fds[0]);
    if (!number.empty()) {
        name_ = ":" + number;
        display_.reset(XOpenDisplay(name_.c_str()));
    }
}

std::string window_title(Display* display, Window window) {
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Asks for up to 1024 32-bit units of the property as UTF8_STRING. With 8-bit items, count is
    // the title's length in bytes.
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    // Data is freed whenever Xlib set it, even when the property was not read as a title.
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

std::optional<Window> find_window(Display* display, Window root, const std::string& title) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    // The loop stops at the first match. A child whose title differs has its own subtree searched
    // before the next sibling, following XQueryTree's bottom-to-top stacking order.
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (window_title(display, children[i]) == title) {
            found = children[i];
        } else {
            found = find_window(display, children[i], title);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace zv::test

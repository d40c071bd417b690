// The desktop program in a real X server (Xvfb), watched only through what a user sees: the
// window with its title and size, and the page it shows.

#include "host/child_process.hpp"
#include "support/temp_dir.hpp"

// GoogleTest first: the X11 headers define macros (None, Bool) that its names would collide with.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct DisplayCloser {
    void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

bool eventually(const std::function<bool()>& done, std::chrono::seconds deadline = 60s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// A private X server on a free display number.
class VirtualScreen {
public:
    VirtualScreen() {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) {
            return;
        }
        // Xvfb writes the display number it chose to this descriptor; it must survive the exec.
        server_ = std::make_unique<zv::test::ChildProcess>(
            "/usr/bin/Xvfb", std::map<std::string, std::string>{},
            std::vector<std::string>{"-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1600x1000x24",
                                     "-nolisten", "tcp"});
        close(pipe_fds[1]);
        std::string number;
        char c = 0;
        while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipe_fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
            display_.reset(XOpenDisplay(name_.c_str()));
        }
    }

    Display* display() const { return display_.get(); }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<zv::test::ChildProcess> server_;
    std::string name_;
    DisplayPtr display_;
};

std::string window_title(Display* display, Window window) {
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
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

// The window is ready to be looked at once it is on screen with its size rules set; before that a
// capture of it fails and its hints may still be empty.
bool is_shown_with_size_rules(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return false;
    }
    XSizeHints hints{};
    long supplied = 0;
    return XGetWMNormalHints(display, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0;
}

// A window that goes away between two requests must not end the test program: Xlib's default
// handler exits on any protocol error.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// True when the top-right part of the window (where the dashboard's engine tile stands) shows
// pixels close to this colour: the tile's icon takes the "safe" colour only once the core has
// answered the page's `ping`; before that, or without an answer, it is amber.
bool shows_colour_top_right(Display* display, Window window, unsigned long rgb) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    const int left = attributes.width * 3 / 4;
    const int height = attributes.height * 2 / 5;
    XImage* image = XGetImage(display, window, left, 0, static_cast<unsigned>(attributes.width - left),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const auto channel = [](unsigned long pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xffUL); };
    int close_pixels = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            int distance = 0;
            for (int shift : {16, 8, 0}) {
                distance += std::abs(channel(pixel, shift) - channel(rgb, shift));
            }
            close_pixels += distance <= 30 ? 1 : 0;
        }
    }
    XDestroyImage(image);
    return close_pixels >= 5;
}

void ask_to_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(DesktopProgram, OpensItsWindowShowsTheCoreAnswerAndCloses) {
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
    zv::test::TempDir data;
    zv::test::ChildProcess program(ZV_DESKTOP_PROGRAM, {{"DISPLAY", screen.name()},
                                                        {"XDG_CONFIG_HOME", data.path().string()},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"NO_AT_BRIDGE", "1"}});
    Display* display = screen.display();
    XSetErrorHandler(ignore_x_error);
    std::optional<Window> window;
    ASSERT_TRUE(eventually([&] {
        window = find_window(display, DefaultRootWindow(display), "Zorvell Karndel");
        return window.has_value() && is_shown_with_size_rules(display, *window);
    })) << program.error_output();

    XWindowAttributes attributes{};
    XGetWindowAttributes(display, *window, &attributes);
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 800);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display, *window, &hints, &supplied), 0);
    EXPECT_TRUE((hints.flags & PMinSize) != 0);
    EXPECT_EQ(hints.min_width, 1080);
    EXPECT_EQ(hints.min_height, 680);

    // The dashboard marks the core's answer to `ping` in the "safe" colour.
    EXPECT_TRUE(eventually([&] { return shows_colour_top_right(display, *window, 0x22c55eUL); }))
        << "the page never showed the core's answer";

    // A second program on the same data folder is refused while the first holds its lock.
    zv::test::ChildProcess second(ZV_DESKTOP_PROGRAM, {{"DISPLAY", screen.name()},
                                                       {"XDG_CONFIG_HOME", data.path().string()},
                                                       {"WAYLAND_DISPLAY", ""},
                                                       {"NO_AT_BRIDGE", "1"}});
    EXPECT_EQ(second.wait_exit(60s), std::optional<int>(101));
    EXPECT_NE(second.error_output().find(
                  "Une autre instance de Zorvell utilise déjà ce dossier de données. Fermez-la avant de "
                  "relancer l'application."),
              std::string::npos);

    // No page handler watches the close: the window goes, and the program with it.
    ask_to_close(display, *window);
    EXPECT_EQ(program.wait_exit(60s), std::optional<int>(0));
}

}  // namespace

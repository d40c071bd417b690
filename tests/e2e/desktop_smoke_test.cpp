// The desktop program in a real X server (Xvfb), watched only through what a user sees: the
// window with its title and size, its first frame, and the page it shows.

#include "host/child_process.hpp"
#include "e2e/virtual_screen.hpp"
#include "host/desktop/page_language.hpp"
#include "imaging/image.hpp"
#include "imaging/picture_fixtures.hpp"
#include "support/temp_dir.hpp"

// GoogleTest first: the X11 headers define macros (None, Bool) that its names would collide with.
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zv::test::find_window;
using zv::test::VirtualScreen;
using zv::test::window_title;

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done, std::chrono::seconds deadline = 60s,
                std::chrono::milliseconds every = 100ms) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(every);
    }
    return true;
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

// A part of the window as 8-bit RGB, or nothing when the window cannot be captured.
std::optional<zv::imaging::RgbImage> capture(Display* display, Window window, int left, int top, int width,
                                             int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    zv::imaging::RgbImage picture{
        static_cast<std::uint32_t>(image->width), static_cast<std::uint32_t>(image->height), {}};
    picture.rgb.reserve(picture.pixel_count() * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            for (int shift : {16, 8, 0}) {
                picture.rgb.push_back(static_cast<std::uint8_t>((pixel >> shift) & 0xffUL));
            }
        }
    }
    XDestroyImage(image);
    return picture;
}

std::optional<zv::imaging::RgbImage> capture_whole(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return std::nullopt;
    }
    return capture(display, window, 0, 0, attributes.width, attributes.height);
}

// Sum of the channels' differences between the pixel at `offset` and a 0xRRGGBB colour.
int distance_to(const zv::imaging::RgbImage& picture, std::size_t offset, unsigned long rgb) {
    int distance = 0;
    int shift = 16;
    for (std::size_t channel = 0; channel < 3; ++channel, shift -= 8) {
        const int wanted = static_cast<int>((rgb >> shift) & 0xffUL);
        distance += std::abs(static_cast<int>(picture.rgb[offset + channel]) - wanted);
    }
    return distance;
}

// How many pixels of the picture are within `tolerance` of the colour.
std::size_t pixels_close_to(const zv::imaging::RgbImage& picture, unsigned long rgb, int tolerance) {
    std::size_t close = 0;
    for (std::size_t offset = 0; offset < picture.rgb.size(); offset += 3) {
        close += distance_to(picture, offset, rgb) <= tolerance ? 1u : 0u;
    }
    return close;
}

// True when the top-right part of the window (where the dashboard's engine tile stands) shows
// pixels close to this colour: the tile's icon takes the "safe" colour only once the core has
// answered the page's `ping`; before that, or without an answer, it is amber.
bool shows_colour_top_right(Display* display, Window window, unsigned long rgb) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    const int left = attributes.width * 3 / 4;
    const auto part = capture(display, window, left, 0, attributes.width - left, attributes.height * 2 / 5);
    return part && pixels_close_to(*part, rgb, 30) >= 5;
}

// Kept beside the browser walks' screenshots, for a person to look at.
void save_screenshot(const zv::imaging::RgbImage& picture, const std::string& name) {
    const std::filesystem::path folder(ZV_SCREENSHOTS);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto png = zv::imaging::test::make_png(picture);
    std::ofstream out(folder / (name + ".png"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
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

std::unique_ptr<zv::test::ChildProcess> start_program(const VirtualScreen& screen, const zv::test::TempDir& data) {
    return std::make_unique<zv::test::ChildProcess>(
        ZV_DESKTOP_PROGRAM, std::map<std::string, std::string>{{"DISPLAY", screen.name()},
                                                               {"XDG_CONFIG_HOME", data.path().string()},
                                                               {"WAYLAND_DISPLAY", ""},
                                                               {"NO_AT_BRIDGE", "1"}});
}

// The dark theme's ground (graphite): what the page starts on unless the user chose light.
constexpr unsigned long kDarkGround = 0x0d0f12UL;

// From the moment the window is mapped it shows the dark ground: never the black of a window not
// painted yet, nor the toolkit's or the web view's white. Taken about 300 ms after the map, when the
// page is at best partly drawn; even the whole dashboard leaves well over a third of the frame on
// the ground, and its light texts are too few to count as white.
TEST(DesktopProgram, FirstFrameAlreadyHasTheDarkGround) {
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
    zv::test::TempDir data;
    Display* display = screen.display();
    XSetErrorHandler(ignore_x_error);
    const auto program = start_program(screen, data);
    std::optional<Window> window;
    ASSERT_TRUE(eventually(
        [&] {
            window = find_window(display, DefaultRootWindow(display), "Zorvell Karndel");
            XWindowAttributes attributes{};
            return window.has_value() && XGetWindowAttributes(display, *window, &attributes) != 0 &&
                   attributes.map_state == IsViewable;
        },
        60s, 5ms))
        << program->error_output();
    std::this_thread::sleep_for(300ms);

    const auto frame = capture_whole(display, *window);
    ASSERT_TRUE(frame.has_value());
    save_screenshot(*frame, "desktop-first-frame");
    const std::size_t pixels = frame->pixel_count();
    const std::size_t on_ground = pixels_close_to(*frame, kDarkGround, 24);
    const std::size_t white = pixels_close_to(*frame, 0xffffffUL, 60);
    EXPECT_GE(on_ground * 10, pixels * 3) << on_ground << " of " << pixels << " pixels on the dark ground";
    EXPECT_LE(white * 50, pixels) << white << " of " << pixels << " pixels white or nearly";
}

TEST(DesktopProgram, OpensItsWindowShowsTheCoreAnswerAndCloses) {
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
    zv::test::TempDir data;
    const auto started = start_program(screen, data);
    zv::test::ChildProcess& program = *started;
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
    const auto second = start_program(screen, data);
    EXPECT_EQ(second->wait_exit(60s), std::optional<int>(101));
    EXPECT_NE(second->error_output().find(
                  "Une autre instance de Zorvell utilise déjà ce dossier de données. Fermez-la avant de "
                  "relancer l'application."),
              std::string::npos);

    // No page handler watches the close: the window goes, and the program with it.
    ask_to_close(display, *window);
    EXPECT_EQ(program.wait_exit(60s), std::optional<int>(0));
}

// One script run in a page once it has loaded: the script, then what it gave.
struct PageScript {
    GMainLoop* loop = nullptr;
    const char* expression = nullptr;
    std::string answer;
};

void take_script_answer(GObject* source, GAsyncResult* result, gpointer data) {
    auto& script = *static_cast<PageScript*>(data);
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
        char* text = jsc_value_to_string(value);
        script.answer = text;
        g_free(text);
        g_object_unref(value);
    }
    g_main_loop_quit(script.loop);
}

void run_script_once_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) {
        webkit_web_view_evaluate_javascript(view, static_cast<PageScript*>(data)->expression, -1, nullptr, nullptr,
                                            nullptr, take_script_answer, data);
    }
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// What a page's script gives for `expression` in a web view of a context made ready by `prepare`;
// empty when it gives nothing within 30 s.
std::string evaluate_in_page(const std::function<void(WebKitWebContext*)>& prepare, const char* expression) {
    PageScript script{g_main_loop_new(nullptr, FALSE), expression, {}};
    WebKitWebContext* context = webkit_web_context_new();
    prepare(context);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    g_object_ref_sink(view);
    g_signal_connect_data(view, "load-changed", reinterpret_cast<GCallback>(run_script_once_loaded), &script, nullptr,
                          static_cast<GConnectFlags>(0));
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body></body></html>", "about:blank");
    g_timeout_add_seconds(30, quit_loop, script.loop);
    g_main_loop_run(script.loop);
    g_object_unref(view);
    g_object_unref(context);
    g_main_loop_unref(script.loop);
    return script.answer;
}

// Whatever the system's language (here none: the test runs in the C locale), the window's pages
// are French: the language they are told, and the day-month-year order of the dates the web
// view writes, which its date fields follow.
TEST(DesktopProgram, PagesAreToldFrenchAndWriteDatesDayFirst) {
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "Xvfb did not start";
    // In a child process: the toolkit is bound to one display for the life of a process.
    EXPECT_EXIT(
        {
            setenv("DISPLAY", screen.name().c_str(), 1);
            setenv("LANG", "C", 1);
            unsetenv("LANGUAGE");
            unsetenv("LC_ALL");
            if (gtk_init_check(nullptr, nullptr) == FALSE) std::_Exit(2);
            const std::string seen =
                evaluate_in_page(zv::host::desktop::speak_french_in_pages,
                                 "navigator.language + ' ' + new Date(2026, 5, 20).toLocaleDateString()");
            std::fprintf(stderr, "page: %s\n", seen.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "page: fr-FR 20/06/2026\n");
}

}  // namespace

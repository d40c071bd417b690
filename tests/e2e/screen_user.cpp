/*
 * Drives and watches a window of the private X server for end-to-end tests. Captures read the
 * window through XGetImage into packed 8-bit RGB, and the colour helpers then search those
 * captures by per-channel distance. Polling through eventually underlies wait_until_still, while
 * Repaints collects DAMAGE events straight from the display's event queue. Input goes through
 * XTEST: keys are sent by key symbol with an optional held modifier, and pointer actions first
 * translate window coordinates to root coordinates. Each public input call ends with a flush, so
 * the server has the events before the caller starts waiting on the screen.
 */
#include "e2e/screen_user.hpp"

#include "imaging/picture_fixtures.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace zv::test {

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds deadline,
                std::chrono::milliseconds every) {
    // The deadline is fixed once, before the first check. `done` runs before the clock is looked
    // at, so a condition that already holds returns at once without sleeping. A sleep can
    // overshoot the deadline by up to `every`, and `done` then gets one more try.
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(every);
    }
    return true;
}

std::optional<Box> window_box(Display* display, Window window) {
    XWindowAttributes attributes{};
    // XGetWindowAttributes returns zero when it fails, for example on a destroyed window. The box
    // starts at (0, 0) because captures use the window's own coordinates, not its place on the
    // screen.
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return std::nullopt;
    }
    return Box{0, 0, attributes.width, attributes.height};
}

std::optional<imaging::RgbImage> capture(Display* display, Window window, const Box& part) {
    // An empty or negative box is refused before the casts to unsigned, where a negative width
    // would turn into a huge size.
    if (part.width <= 0 || part.height <= 0) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display, window, part.left, part.top, static_cast<unsigned>(part.width),
                              static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    // Sizes are taken from the returned image rather than the box. The rgb bytes are filled row by
    // row, three per pixel, in R, G, B order, so offset(x, y) can index them.
    imaging::RgbImage picture{static_cast<std::uint32_t>(image->width), static_cast<std::uint32_t>(image->height), {}};
    picture.rgb.reserve(picture.pixel_count() * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // The shifts read the pixel value as 0xRRGGBB, matching the 24-bit screen the virtual
            // server is started with. For example, pixel 0x3366cc gives the bytes 0x33, 0x66,
            // 0xcc.
            for (int shift : {16, 8, 0}) {
                picture.rgb.push_back(static_cast<std::uint8_t>((pixel >> shift) & 0xffUL));
            }
        }
    }
    // The XImage owns its pixel buffer, and destroying it after the copy frees both.
    XDestroyImage(image);
    return picture;
}

std::optional<imaging::RgbImage> capture_whole(Display* display, Window window) {
    const auto whole = window_box(display, window);
    return whole ? capture(display, window, *whole) : std::nullopt;
}

// `offset` is the index of the pixel's red byte, and the colour's channels are taken in the same
// order. For example, pixel (10, 20, 30) against 0x0a1e28 gives 0 + 10 + 10 = 20.
int distance_to(const imaging::RgbImage& picture, std::size_t offset, unsigned long rgb) {
    int distance = 0;
    int shift = 16;
    for (std::size_t channel = 0; channel < 3; ++channel, shift -= 8) {
        const int wanted = static_cast<int>((rgb >> shift) & 0xffUL);
        distance += std::abs(static_cast<int>(picture.rgb[offset + channel]) - wanted);
    }
    return distance;
}

std::size_t pixels_close_to(const imaging::RgbImage& picture, unsigned long rgb, int tolerance) {
    std::size_t close = 0;
    // Steps by three, so each offset is a red byte. A tolerance of 0 counts only exact matches.
    for (std::size_t offset = 0; offset < picture.rgb.size(); offset += 3) {
        close += distance_to(picture, offset, rgb) <= tolerance ? 1u : 0u;
    }
    return close;
}

std::optional<Box> box_of_colour(const imaging::RgbImage& picture, unsigned long rgb, int tolerance) {
    std::optional<Box> found;
    // `right` keeps the exclusive right edge apart from the box. That way the width can be
    // recomputed when a later row moves the left edge further left.
    int right = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (distance_to(picture, picture.offset(x, y), rgb) > tolerance) {
                continue;
            }
            const int column = static_cast<int>(x);
            const int row = static_cast<int>(y);
            // Scanning is row by row, so the first match fixes the top row, which never changes
            // afterwards. Each later match can only widen the box or lower its bottom. For
            // example, matches at (5, 2) and then (3, 4) give {5, 2, 1, 1} with right 6, then left
            // 3, width 3, height 4 + 1 - 2 = 3.
            if (!found) {
                found = Box{column, row, 1, 1};
                right = column + 1;
            }
            found->left = std::min(found->left, column);
            right = std::max(right, column + 1);
            found->width = right - found->left;
            found->height = row + 1 - found->top;
        }
    }
    return found;
}

bool wait_until_still(Display* display, Window window, const Box& part, std::chrono::milliseconds still_for,
                      std::chrono::milliseconds deadline) {
    auto last = capture(display, window, part);
    auto unchanged_since = std::chrono::steady_clock::now();
    return eventually(
        [&] {
            auto now = capture(display, window, part);
            // A failed capture or any changed pixel restarts the still period. The result is
            // therefore true only after `still_for` of identical, successful captures, which are
            // taken every 50 ms.
            if (!now || now != last) {
                last = std::move(now);
                unchanged_since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - unchanged_since >= still_for;
        },
        deadline, std::chrono::milliseconds(50));
}

Repaints::Repaints(Display* display, Window window) : display_(display) {
    int error_base = 0;
    // Without the extension, damage_ stays 0 and watching() reports false. take() then finds no
    // damage events among those it reads.
    if (XDamageQueryExtension(display, &event_base_, &error_base) != 0) {
        // Raw rectangles report each drawn area as its own event, without merging them. The sync
        // makes sure the watch exists on the server before any later drawing.
        damage_ = XDamageCreate(display, window, XDamageReportRawRectangles);
        XSync(display, False);
    }
}

Repaints::~Repaints() {
    if (damage_ != 0) {
        XDamageDestroy(display_, damage_);
        XSync(display_, False);
    }
}

std::vector<Box> Repaints::take() {
    std::vector<Box> drawn;
    // The sync makes the server deliver every event for the requests made so far before the queue
    // is read. Events of other kinds are taken off the queue and dropped.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event{};
        XNextEvent(display_, &event);
        if (event.type != event_base_ + XDamageNotify) {
            continue;
        }
        // Damage events arrive as generic XEvents and are reinterpreted. Their area is relative to
        // the watched window.
        const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
        drawn.push_back(Box{area.x, area.y, area.width, area.height});
    }
    return drawn;
}

void save_screenshot(const imaging::RgbImage& picture, const std::string& name) {
    // ZV_SCREENSHOTS is a folder fixed at compile time. A failure to create it is ignored through
    // the error code rather than thrown.
    const std::filesystem::path folder(ZV_SCREENSHOTS);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto png = imaging::test::make_png(picture);
    std::ofstream out(folder / (name + ".png"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

namespace {

void key_event(Display* display, unsigned long keysym, bool down) {
    // The key symbol is mapped to a keycode of the server's current keyboard map. CurrentTime
    // stamps the event with the server's own time when it handles it.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
}

unsigned long keysym_of(char letter) {
    if (letter == ' ') {
        return XK_space;
    }
    // Letters are looked up in lower case, since names like "a" stand for the unshifted key;
    // type_text adds Shift for capitals. Space needs its own symbol because XStringToKeysym takes
    // names, not characters.
    const char name[] = {static_cast<char>(std::tolower(static_cast<unsigned char>(letter))), '\0'};
    return XStringToKeysym(name);
}

void move_pointer(Display* display, Window window, int x, int y) {
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    // XTEST motion uses root coordinates, so the point is translated from the window first. A
    // screen of -1 means the current screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
}

void press_button(Display* display, unsigned int button) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    // A press straight followed by a release makes one click. By X convention, button 5 is one
    // wheel step downwards.
    XTestFakeButtonEvent(display, button, False, CurrentTime);
}

}  // namespace

void press_key(Display* display, unsigned long keysym, Held held) {
    // The modifier is pressed before the key and released after it, so the key is seen with the
    // modifier down. For Held::nothing the chosen modifier is never sent.
    const unsigned long modifier = held == Held::shift ? XK_Shift_L : XK_Control_L;
    if (held != Held::nothing) {
        key_event(display, modifier, true);
    }
    key_event(display, keysym, true);
    key_event(display, keysym, false);
    if (held != Held::nothing) {
        key_event(display, modifier, false);
    }
    XFlush(display);
}

void type_text(Display* display, std::string_view text, std::chrono::milliseconds between) {
    for (const char letter : text) {
        // An upper-case letter is sent as its lower-case key with Shift held. For example, 'A'
        // becomes key a with Shift_L down.
        const bool capital = std::isupper(static_cast<unsigned char>(letter)) != 0;
        press_key(display, keysym_of(letter), capital ? Held::shift : Held::nothing);
        std::this_thread::sleep_for(between);
    }
}

void click(Display* display, Window window, int x, int y) {
    move_pointer(display, window, x, y);
    press_button(display, Button1);
    XFlush(display);
}

void scroll_down(Display* display, Window window, int x, int y, int turns) {
    move_pointer(display, window, x, y);
    // Each turn is one Button5 press and release, the way X reports wheel steps.
    for (int turn = 0; turn < turns; ++turn) {
        press_button(display, Button5);
    }
    XFlush(display);
}

}  // namespace zv::test

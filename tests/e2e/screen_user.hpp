#pragma once

// A user in front of a window of the private X server: what they see of it (captures of the
// window or of a part of it, as 8-bit RGB) and what they do with the keyboard and the mouse, sent
// through the XTEST extension as the input events a real keyboard and mouse make.

#include "e2e/virtual_screen.hpp"
#include "imaging/image.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

// A rectangle of a window, in the window's pixels.
struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int centre_x() const noexcept { return left + width / 2; }
    int centre_y() const noexcept { return top + height / 2; }
    int bottom() const noexcept { return top + height; }

    friend bool operator==(const Box&, const Box&) = default;
};

// Polls until `done` holds or the deadline passes; whether it held.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(60),
                std::chrono::milliseconds every = std::chrono::milliseconds(100));

// The window's size as a box at (0, 0); nothing when the window is gone.
std::optional<Box> window_box(Display* display, Window window);

// A part of the window, or the whole of it; nothing when it cannot be captured.
std::optional<imaging::RgbImage> capture(Display* display, Window window, const Box& part);
std::optional<imaging::RgbImage> capture_whole(Display* display, Window window);

// Sum of the channels' differences between the pixel at `offset` and a 0xRRGGBB colour.
int distance_to(const imaging::RgbImage& picture, std::size_t offset, unsigned long rgb);

// How many pixels of the picture are within `tolerance` of the colour.
std::size_t pixels_close_to(const imaging::RgbImage& picture, unsigned long rgb, int tolerance);

// The smallest box around the pixels within `tolerance` of the colour, in the picture's pixels;
// nothing when there is none.
std::optional<Box> box_of_colour(const imaging::RgbImage& picture, unsigned long rgb, int tolerance);

// Waits until the part of the window stays the same for `still_for`; whether it did in time.
bool wait_until_still(Display* display, Window window, const Box& part,
                      std::chrono::milliseconds still_for = std::chrono::milliseconds(400),
                      std::chrono::milliseconds deadline = std::chrono::seconds(30));

// The parts of a window drawn anew while it is watched, as the X server's DAMAGE extension
// reports them: a repaint shows even where it leaves the same pixels.
class Repaints {
public:
    Repaints(Display* display, Window window);
    ~Repaints();
    Repaints(const Repaints&) = delete;
    Repaints& operator=(const Repaints&) = delete;

    // Whether the server watches the window (it has the extension).
    bool watching() const noexcept { return damage_ != 0; }

    // The boxes drawn since the watch began or since the last call, in the window's pixels.
    std::vector<Box> take();

private:
    Display* display_;
    unsigned long damage_ = 0;
    int event_base_ = 0;
};

// Kept beside the browser walks' screenshots, for a person to look at.
void save_screenshot(const imaging::RgbImage& picture, const std::string& name);

// A key pressed and released, by its X key symbol (X11/keysym.h), with Shift or Control held when
// asked.
enum class Held { nothing, shift, control };
void press_key(Display* display, unsigned long keysym, Held held = Held::nothing);

// Types printable ASCII text one key after the other, `between` apart.
void type_text(Display* display, std::string_view text, std::chrono::milliseconds between);

// A left click, or turns of the wheel towards the end of the page, at a point of the window.
void click(Display* display, Window window, int x, int y);
void scroll_down(Display* display, Window window, int x, int y, int turns);

}  // namespace zv::test

#pragma once

// A private X server for the desktop program's tests and its start-up benchmark, and the look-ups
// of a window by its title on it.

#include "host/child_process.hpp"

#include <memory>
#include <optional>
#include <string>

// Xlib's handles as Xlib itself declares them: its header's macros (None, Bool, Status) would break
// GoogleTest in any file that includes this one first.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming): Xlib's own names
extern "C" {
using Display = struct _XDisplay;
int XCloseDisplay(Display* display);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
using Window = unsigned long;

namespace zv::test {

struct DisplayCloser {
    void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Xvfb on a free display number, connected to; no display when the server could not start.
class VirtualScreen {
public:
    VirtualScreen();

    Display* display() const { return display_.get(); }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    DisplayPtr display_;
};

// The window's UTF-8 title ("" when it has none).
std::string window_title(Display* display, Window window);

// The first window under `root`, depth first, with that title.
std::optional<Window> find_window(Display* display, Window root, const std::string& title);

}  // namespace zv::test

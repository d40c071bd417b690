// Start-up of the desktop program in a private X server (Xvfb), seen as the user sees it: when the
// window is on screen, when the page first draws over the window's ground, and when the dashboard
// is drawn (the window's last change before it stays still). The first start is on an empty data
// folder (the catalogue and the web view's data are made); the next ones reuse it. Where the time
// of a warm start goes follows, from the moments the program marks on its error stream (toolkit
// ready, web view made, page asked for, page load started, first call of the page...) beside
// those seen on screen. Then the parts
// that the program runs before and while the page loads, measured in this process on the same
// data folder: the start-up procedure (lock, catalogue, migrations), the serving of the page and
// its bundle, and the first commands the dashboard waits on. Prints figures; never fails.
//
// The program runs with a session bus of its own, as on a studio's desktop: without one, the
// toolkit and the web view each start a child process that looks for a bus, three times in all,
// on the way to the first page, which no desktop session sees.
//
//   ZV_BENCH_ROUNDS         warm starts, the best and the median are printed (default 5)
//   ZV_BENCH_DIR            folder of the data folders (default the system's temporary folder)
//   ZV_BENCH_PROGRAM        the desktop program to start (default the one built beside the bench)
//   ZV_BENCH_NO_SESSION_BUS set to 1: no session bus, as in a bare X server

#include "app/managed_state.hpp"
#include "app/setup.hpp"
#include "commands/dashboard.hpp"
#include "commands/projects.hpp"
#include "host/asset_serving.hpp"
#include "host/configuration.hpp"
#include "host/child_process.hpp"
#include "e2e/virtual_screen.hpp"
#include "support/bench_support.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zv::bench::Clock;
using zv::test::VirtualScreen;

constexpr std::string_view kWindowTitle = "Zorvell Karndel";
// The window's ground before the page draws (the dark theme's graphite).
constexpr unsigned long kGround = 0x0d0f12UL;
constexpr int kGroundTolerance = 6;
// The page is taken as drawn once the window has not changed for this long.
constexpr auto kStillFor = 2500ms;
constexpr auto kGiveUpAfter = 30s;
constexpr auto kPollEvery = 10ms;

constexpr std::string_view kBusDaemon = "/usr/bin/dbus-daemon";

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// A private session bus: its daemon, ended with the bench, and its address ("" when there is none).
class SessionBus {
public:
    SessionBus() {
        const char* unwanted = std::getenv("ZV_BENCH_NO_SESSION_BUS");
        std::error_code missing;
        if ((unwanted != nullptr && std::string_view(unwanted) == "1") || !fs::exists(kBusDaemon, missing)) {
            return;
        }
        daemon_ = std::make_unique<zv::test::ChildProcess>(
            std::string(kBusDaemon), std::map<std::string, std::string>{},
            std::vector<std::string>{"--session", "--nofork", "--print-address=1"});
        address_ = daemon_->read_line(5s).value_or("");
    }

    const std::string& address() const { return address_; }

private:
    std::unique_ptr<zv::test::ChildProcess> daemon_;
    std::string address_;
};

bool is_viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

bool near_ground(unsigned long pixel) {
    for (const int shift : {16, 8, 0}) {
        const int have = static_cast<int>((pixel >> shift) & 0xffUL);
        const int want = static_cast<int>((kGround >> shift) & 0xffUL);
        if (std::abs(have - want) > kGroundTolerance) {
            return false;
        }
    }
    return true;
}

// What one look at the window gives: a fingerprint of its pixels and whether the page drew on it.
struct Look {
    std::uint64_t fingerprint = 0;
    bool drawn_over_ground = false;
};

std::optional<Look> look_at(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Look look;
    std::uint64_t hash = 1469598103934665603ULL;
    std::size_t off_ground = 0;
    for (int y = 0; y < image->height; y += 2) {
        for (int x = 0; x < image->width; x += 2) {
            const unsigned long pixel = XGetPixel(image, x, y);
            hash = (hash ^ pixel) * 1099511628211ULL;
            off_ground += near_ground(pixel) ? 0U : 1U;
        }
    }
    XDestroyImage(image);
    look.fingerprint = hash;
    // A few stray pixels (the window's frame) are not the page.
    look.drawn_over_ground = off_ground > 1000;
    return look;
}

// Seconds from the program's start to each moment the user sees.
struct StartFigures {
    std::optional<double> window_shown;
    std::optional<double> first_paint;
    std::optional<double> page_drawn;
    // The moments the program marks itself, in seconds from its start, in their order.
    std::vector<std::pair<std::string, double>> moments;
};

constexpr std::string_view kMarkPrefix = "zorvell-start ";

// The lines "zorvell-start <seconds on the monotonic clock> <moment>" of the program's error stream,
// as seconds from `started`.
std::vector<std::pair<std::string, double>> read_moments(const std::string& errors, Clock::time_point started) {
    const double origin = std::chrono::duration<double>(started.time_since_epoch()).count();
    std::vector<std::pair<std::string, double>> moments;
    std::size_t at = 0;
    while (at < errors.size()) {
        const std::size_t end = std::min(errors.find('\n', at), errors.size());
        const std::string_view line(errors.data() + at, end - at);
        at = end + 1;
        if (!line.starts_with(kMarkPrefix)) {
            continue;
        }
        const std::string rest(line.substr(kMarkPrefix.size()));
        const std::size_t space = rest.find(' ');
        if (space != std::string::npos) {
            moments.emplace_back(rest.substr(space + 1), std::strtod(rest.c_str(), nullptr) - origin);
        }
    }
    return moments;
}

StartFigures start_once(const VirtualScreen& screen, const SessionBus& bus, const fs::path& data_folder,
                        const std::string& program) {
    StartFigures figures;
    Display* display = screen.display();
    const auto started = Clock::now();
    zv::test::ChildProcess desktop(program, {{"DISPLAY", screen.name()},
                                             {"XDG_CONFIG_HOME", data_folder.string()},
                                             {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                             {"ZV_STARTUP_MARKS", "1"}});
    std::optional<Window> window;
    std::optional<std::uint64_t> last_fingerprint;
    auto last_change = started;
    while (Clock::now() - started < kGiveUpAfter) {
        std::this_thread::sleep_for(kPollEvery);
        if (!window) {
            window = zv::test::find_window(display, DefaultRootWindow(display), std::string(kWindowTitle));
        }
        if (!window || !is_viewable(display, *window)) {
            continue;
        }
        const auto now = Clock::now();
        if (!figures.window_shown) {
            figures.window_shown = zv::bench::seconds_between(started, now);
        }
        const auto look = look_at(display, *window);
        if (!look) {
            continue;
        }
        if (look->drawn_over_ground && !figures.first_paint) {
            figures.first_paint = zv::bench::seconds_between(started, now);
        }
        if (look->fingerprint != last_fingerprint) {
            last_fingerprint = look->fingerprint;
            last_change = now;
        } else if (figures.first_paint && now - last_change >= kStillFor) {
            figures.page_drawn = zv::bench::seconds_between(started, last_change);
            break;
        }
    }
    desktop.signal(SIGTERM);
    desktop.wait_exit(10s);
    figures.moments = read_moments(desktop.error_output(), started);
    return figures;
}

std::string seconds_text(std::optional<double> seconds) {
    if (!seconds) {
        return "      —";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%7.3f", *seconds);
    return text;
}

void print_start(std::string_view what, const StartFigures& figures) {
    std::printf("  %-26.*s %s s %s s %s s\n", static_cast<int>(what.size()), what.data(),
                seconds_text(figures.window_shown).c_str(), seconds_text(figures.first_paint).c_str(),
                seconds_text(figures.page_drawn).c_str());
}

std::optional<double> pick(std::vector<StartFigures>& runs, std::optional<double> StartFigures::*field, bool median) {
    std::vector<double> values;
    for (const auto& run : runs) {
        if (run.*field) {
            values.push_back(*(run.*field));
        }
    }
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    return median ? values[values.size() / 2] : values.front();
}

// Where the time of a warm start goes: the program's own moments and those seen on screen, each
// as the median of the warm starts, in order.
void print_moments(const std::vector<StartFigures>& runs) {
    std::map<std::string, std::vector<double>> seen;
    for (const auto& run : runs) {
        for (const auto& [moment, seconds] : run.moments) {
            seen[moment].push_back(seconds);
        }
        for (const auto& [moment, seconds] :
             {std::pair{"window on screen", run.window_shown}, std::pair{"page's ground drawn", run.first_paint},
              std::pair{"dashboard drawn", run.page_drawn}}) {
            if (seconds) {
                seen[moment].push_back(*seconds);
            }
        }
    }
    std::vector<std::pair<double, std::string>> timeline;
    for (auto& [moment, values] : seen) {
        std::sort(values.begin(), values.end());
        timeline.emplace_back(values[values.size() / 2], moment);
    }
    std::sort(timeline.begin(), timeline.end());
    std::puts("\nwhere a warm start's time goes (median of the warm starts, seconds from the program's start):");
    double previous = 0;
    for (const auto& [seconds, moment] : timeline) {
        std::printf("  %-44s %7.3f s  (+%.3f)\n", moment.c_str(), seconds, seconds - previous);
        previous = seconds;
    }
}

// ---- the parts, in this process ---------------------------------------------------------------

double best_seconds(int rounds, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto started = Clock::now();
        work();
        best = std::min(best, zv::bench::seconds_since(started));
    }
    return best;
}

void print_part(std::string_view what, double seconds) {
    std::printf("  %-44.*s %8.2f ms\n", static_cast<int>(what.size()), what.data(), seconds * 1000);
}

void measure_parts(const fs::path& data_folder, int rounds) {
    std::puts("\nparts run by the program itself (best of the rounds, in this process):");
    print_part("start-up procedure (lock, catalogue, migrations)", best_seconds(rounds, [&] {
                   zv::app::ManagedState once;
                   (void)zv::app::setup_application_in(once, data_folder / "com.karndel.zorvell.parts");
               }));
    zv::app::ManagedState managed;
    if (zv::app::setup_application_in(managed, data_folder / "com.karndel.zorvell.parts")) {
        const zv::commands::AppState& state = *managed.find<zv::commands::AppState>();
        print_part("first commands (dashboard summary, projects)", best_seconds(rounds, [&] {
                       (void)zv::commands::get_dashboard_summary(state);
                       (void)zv::commands::list_projects(state);
                   }));
    }
    const auto configuration = zv::host::build_configuration_on_large_stack();
    const zv::host::AssetServer assets(zv::host::embedded_assets(), configuration, "zorvell://localhost");
    const auto page = assets.serve("/");
    std::vector<std::string> paths{"/"};
    for (const std::string_view kind : {".js\"", ".css\""}) {
        const auto end = page ? page->body.find(kind) : std::string::npos;
        const auto start = end != std::string::npos ? page->body.rfind("\"/", end) : std::string::npos;
        if (start != std::string::npos) {
            paths.push_back(page->body.substr(start + 1, end + kind.size() - 2 - start));
        }
    }
    print_part("page served (index.html, bundle, style sheet)", best_seconds(rounds, [&] {
                   for (const auto& path : paths) {
                       (void)assets.serve(path);
                   }
               }));
}

}  // namespace

int main() {
    const int rounds = zv::bench::env_rounds(5);
    XSetErrorHandler(ignore_x_error);
    const VirtualScreen screen;
    if (screen.display() == nullptr) {
        std::puts("desktop start-up: Xvfb did not start; skipped");
        return 0;
    }
    const SessionBus bus;
    const fs::path folder = zv::bench::bench_folder() / ("zv-startup-bench-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);

    const char* chosen = std::getenv("ZV_BENCH_PROGRAM");
    const std::string program = chosen != nullptr && *chosen != '\0' ? chosen : ZV_DESKTOP_PROGRAM;
    std::printf("desktop start-up of %s in Xvfb (%s), %s\n", program.c_str(), screen.name().c_str(),
                bus.address().empty() ? "no session bus" : "with a session bus");
    std::printf("  %-26s %9s %9s %9s\n", "", "window", "page", "dashboard");
    print_start("first start (empty data)", start_once(screen, bus, folder, program));
    std::vector<StartFigures> warm;
    for (int i = 0; i < rounds; ++i) {
        warm.push_back(start_once(screen, bus, folder, program));
    }
    print_start("warm start, best", {pick(warm, &StartFigures::window_shown, false),
                                     pick(warm, &StartFigures::first_paint, false),
                                     pick(warm, &StartFigures::page_drawn, false),
                                     {}});
    print_start("warm start, median", {pick(warm, &StartFigures::window_shown, true),
                                       pick(warm, &StartFigures::first_paint, true),
                                       pick(warm, &StartFigures::page_drawn, true),
                                       {}});
    print_moments(warm);
    measure_parts(folder, rounds);
    fs::remove_all(folder, ignored);
    return 0;
}

// The desktop program in a real X server (Xvfb), watched and used only as a user does: the window
// with its title and size, its first frame, the page it shows, keys typed and clicks made through
// the X server's input, and what the program then keeps in its catalogue.

#include "db/connection.hpp"
#include "db/memory_cards.hpp"
#include "e2e/screen_user.hpp"
#include "e2e/virtual_screen.hpp"
#include "host/child_process.hpp"
#include "host/desktop/page_language.hpp"
#include "imaging/image.hpp"
#include "support/temp_dir.hpp"

// GoogleTest first: the X11 headers define macros (None, Bool) that its names would collide with.
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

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
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using zv::test::Box;
using zv::test::capture;
using zv::test::capture_whole;
using zv::test::eventually;
using zv::test::find_window;
using zv::test::pixels_close_to;
using zv::test::save_screenshot;
using zv::test::VirtualScreen;

using namespace std::chrono_literals;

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
    const auto part = capture(display, window, Box{left, 0, attributes.width - left, attributes.height * 2 / 5});
    return part && pixels_close_to(*part, rgb, 30) >= 5;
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

// The themes' opaque panel colour, the dark theme's accent (the keyboard's focus ring, primary
// buttons), and the sidebar's width, left of every page.
constexpr unsigned long kDarkPanel = 0x1b2028UL;
constexpr unsigned long kLightPanel = 0xffffffUL;
constexpr unsigned long kDarkAccent = 0x38bdf8UL;
constexpr int kSidebarWidth = 288;
constexpr int kHeaderHeight = 60;

// What the page shows right of the sidebar and under the header.
Box page_part(const Box& window) {
    return Box{kSidebarWidth, kHeaderHeight, window.width - kSidebarWidth, window.height - kHeaderHeight};
}

// The stretch of the header between the page's title and the project picker: nothing of the
// header's own is drawn there.
Box header_band(const Box& window) { return Box{window.width / 2, 12, window.width / 5, 36}; }

// How many pixels of the header's empty stretch differ from the panel colour.
std::size_t header_pixels_off(Display* display, Window window, const Box& whole, unsigned long panel) {
    const auto band = capture(display, window, header_band(whole));
    return band ? band->pixel_count() - pixels_close_to(*band, panel, 6) : ~std::size_t{0};
}

// The page scrolled under the header leaves the header in the theme's opaque panel colour, in
// both themes: no text of the page shows through it. The theme switch is the header's last button,
// at its right end; the walk ends in the dark theme.
void expect_page_hidden_under_the_header(Display* display, Window window, const Box& whole) {
    const Box page = page_part(whole);
    ASSERT_TRUE(zv::test::wait_until_still(display, window, page));
    const auto before = capture(display, window, page);
    zv::test::scroll_down(display, window, page.centre_x(), page.centre_y(), 4);
    ASSERT_TRUE(zv::test::wait_until_still(display, window, page));
    ASSERT_NE(capture(display, window, page), before) << "the page did not scroll";

    for (const auto& [theme, panel] : {std::pair{"dark", kDarkPanel}, std::pair{"light", kLightPanel}}) {
        if (panel == kLightPanel) {
            zv::test::click(display, window, whole.width - 80, kHeaderHeight / 2);
        }
        // The colours fade from one theme to the other.
        eventually([&] { return header_pixels_off(display, window, whole, panel) == 0; }, 5s, 50ms);
        if (const auto frame = capture_whole(display, window)) {
            save_screenshot(*frame, std::string("desktop-scrolled-page-") + theme);
        }
        EXPECT_EQ(header_pixels_off(display, window, whole, panel), 0u)
            << "the page shows through the header in the " << theme << " theme";
    }
    zv::test::click(display, window, whole.width - 80, kHeaderHeight / 2);
    EXPECT_TRUE(eventually([&] { return header_pixels_off(display, window, whole, kDarkPanel) == 0; }, 5s, 50ms));
}

// The box of what has the keyboard's focus in the page, by its accent ring: a page shows no other
// accent there while nothing is typed.
std::optional<Box> focused_in_page(Display* display, Window window, const Box& whole) {
    const Box page = page_part(whole);
    const auto picture = capture(display, window, page);
    auto ring = picture ? zv::test::box_of_colour(*picture, kDarkAccent, 40) : std::nullopt;
    if (ring) {
        ring->left += page.left;
        ring->top += page.top;
    }
    return ring;
}

bool looks_like_a_field(const std::optional<Box>& box) {
    return box && box->width > 150 && box->height > 30 && box->height < 50;
}

// Whether a focus ring is drawn in that part of the window: far more accent pixels than the
// current entry's icon in the sidebar gives.
bool ring_shown(Display* display, Window window, const Box& part) {
    const auto picture = capture(display, window, part);
    return picture && pixels_close_to(*picture, kDarkAccent, 40) > 400;
}

// Opens the card log from the sidebar with the keyboard (its ninth entry), then takes the boxes of
// the first three fields of the new card's form (label, brand, model) by moving the focus through
// them.
std::vector<Box> open_the_card_form(Display* display, Window window, const Box& whole) {
    // A click on the brand block starts the keyboard's way at the top of the sidebar, whose
    // entries are the first stops that show a ring.
    zv::test::click(display, window, kSidebarWidth / 3, 40);
    const Box entries{0, 80, kSidebarWidth, whole.height - 80};
    for (int stop = 0; stop < 4 && !ring_shown(display, window, entries); ++stop) {
        zv::test::press_key(display, XK_Tab);
        eventually([&] { return ring_shown(display, window, entries); }, 500ms, 20ms);
    }
    for (int entry = 1; entry < 9; ++entry) {
        zv::test::press_key(display, XK_Tab);
    }
    zv::test::press_key(display, XK_Return);
    EXPECT_TRUE(zv::test::wait_until_still(display, window, page_part(whole)));
    // The keyboard's way goes on from the sidebar's entry through the header to the page's first
    // field, then to the next ones.
    std::vector<Box> fields;
    for (int stop = 0; stop < 32 && fields.size() < 3; ++stop) {
        zv::test::press_key(display, XK_Tab);
        std::optional<Box> focused;
        const auto next_field = [&] {
            focused = focused_in_page(display, window, whole);
            return looks_like_a_field(focused) && (fields.empty() || *focused != fields.back());
        };
        if (eventually(next_field, 300ms, 20ms)) {
            fields.push_back(*focused);
        }
    }
    return fields;
}

// One key typed into a field: the time from the key sent to the field drawn anew, and every part
// of the window drawn for it.
struct TypedKey {
    double milliseconds = 0;
    std::vector<Box> repainted;
};

TypedKey type_and_watch(Display* display, Window window, const Box& field, zv::test::Repaints& repaints,
                        const std::function<void()>& press) {
    const auto before = capture(display, window, field);
    repaints.take();
    const auto sent = std::chrono::steady_clock::now();
    press();
    eventually([&] { return capture(display, window, field) != before; }, 3s, 1ms);
    const auto drawn = std::chrono::steady_clock::now();
    // A little over the pace of a person typing; what the key makes drawn is drawn by then.
    std::this_thread::sleep_for(150ms);
    return TypedKey{std::chrono::duration<double, std::milli>(drawn - sent).count(), repaints.take()};
}

// Types letters one at a time into the field that has the focus, then takes them back one by one.
// The page is let settle after the first letter, which may change more than the field (a button
// that a filled field enables fades in).
std::vector<TypedKey> type_letters_and_take_them_back(Display* display, Window window, const Box& whole,
                                                      const Box& field) {
    constexpr std::string_view typed_letters = "sandiskextremepro";
    zv::test::Repaints repaints(display, window);
    EXPECT_TRUE(repaints.watching()) << "the X server reports no repaints";
    std::vector<TypedKey> keys;
    for (const char letter : typed_letters) {
        keys.push_back(type_and_watch(display, window, field, repaints,
                                      [&] { zv::test::type_text(display, std::string(1, letter), 0ms); }));
        if (keys.size() == 1) {
            zv::test::wait_until_still(display, window, page_part(whole));
        }
    }
    for (std::size_t letter = 0; letter < typed_letters.size(); ++letter) {
        keys.push_back(
            type_and_watch(display, window, field, repaints, [&] { zv::test::press_key(display, XK_BackSpace); }));
    }
    return keys;
}

void print_key_to_screen(const std::vector<TypedKey>& keys) {
    std::vector<double> times;
    for (const TypedKey& key : keys) {
        times.push_back(key.milliseconds);
    }
    if (times.empty()) {
        return;
    }
    const double first = times.front();
    std::ranges::sort(times);
    std::printf("key to screen in the desktop window: median %.0f ms, first key %.0f ms, slowest %.0f ms (%zu keys)\n",
                times[times.size() / 2], first, times.back(), times.size());
}

bool inside(const Box& part, const Box& whole) {
    return part.left >= whole.left && part.top >= whole.top && part.left + part.width <= whole.left + whole.width &&
           part.bottom() <= whole.bottom();
}

// A key typed into a field that already holds text draws the field again, and nothing around it:
// the page is neither laid out nor painted anew for it. (The web view repaints the whole window
// when a field's first letter comes or its last goes, whatever the page.)
void expect_keys_repaint_only_their_field(const std::vector<TypedKey>& keys, std::size_t letters, const Box& field) {
    const Box with_ring{field.left - 4, field.top - 4, field.width + 8, field.height + 8};
    for (std::size_t key = 1; key < letters; ++key) {
        for (const Box& part : keys[key].repainted) {
            EXPECT_TRUE(inside(part, with_ring)) << "letter " << key + 1 << " repainted " << part.width << "x"
                                                 << part.height << " at " << part.left << "," << part.top;
        }
    }
}

// The "add" button of the card form: the one accent-filled box under the fields once a label is
// typed (in the label field, which has the focus; the letter is taken back).
std::optional<Box> add_button(Display* display, Window window, const Box& whole, const Box& model) {
    zv::test::type_text(display, "x", 0ms);
    const Box below{kSidebarWidth, model.bottom() + 4, whole.width - kSidebarWidth, whole.height - model.bottom() - 4};
    std::optional<Box> button;
    eventually(
        [&] {
            const auto picture = capture(display, window, below);
            button = picture ? zv::test::box_of_colour(*picture, kDarkAccent, 12) : std::nullopt;
            return button && button->width > 60;
        },
        5s, 20ms);
    zv::test::press_key(display, XK_BackSpace);
    if (button) {
        button->left += below.left;
        button->top += below.top;
    }
    return button;
}

// What the walk found of the card form: its label and model fields and its "add" button.
struct CardForm {
    Box label;
    Box model;
    Box add;
};

// The cards the program has stored so far.
std::vector<zv::records::MemoryCard> stored_cards(const zv::test::TempDir& data) {
    auto catalogue = zv::db::open_database_readonly(data.path() / "com.karndel.zorvell" / "zorvell.db");
    if (!catalogue) {
        return {};
    }
    auto cards = zv::db::list_memory_cards(**catalogue);
    return cards ? *cards : std::vector<zv::records::MemoryCard>{};
}

// A quick typist's pace: 25 keys a second, and a click in the same pace.
constexpr auto kKeyPace = 40ms;

void click_then_type(Display* display, Window window, const Box& target, std::string_view text) {
    zv::test::click(display, window, target.centre_x(), target.centre_y());
    std::this_thread::sleep_for(kKeyPace);
    zv::test::type_text(display, text, kKeyPace);
}

// A photographer types a card's label, brand and model at 25 keys a second, clicking from one field
// to the next and then on "add": each text is stored in its own field. Before that, the time from a
// key to the screen is measured and printed, key by key.
void expect_fast_typing_lands_in_its_fields(Display* display, Window window, const Box& whole,
                                            const zv::test::TempDir& data, std::optional<CardForm>& form) {
    const std::vector<Box> fields = open_the_card_form(display, window, whole);
    ASSERT_EQ(fields.size(), 3u) << "the label, brand and model fields were not found";
    const Box& label = fields[0];
    const Box& brand = fields[1];
    const Box& model = fields[2];

    zv::test::click(display, window, label.centre_x(), label.centre_y());
    std::this_thread::sleep_for(200ms);
    const std::vector<TypedKey> keys = type_letters_and_take_them_back(display, window, whole, label);
    print_key_to_screen(keys);
    expect_keys_repaint_only_their_field(keys, keys.size() / 2, label);
    const auto add = add_button(display, window, whole, model);
    ASSERT_TRUE(add.has_value()) << "the add button was not found";
    ASSERT_TRUE(zv::test::wait_until_still(display, window, page_part(whole)));

    click_then_type(display, window, label, "SanDisk");
    click_then_type(display, window, brand, "Extreme PRO");
    click_then_type(display, window, model, "V30 Plus");
    zv::test::click(display, window, add->centre_x(), add->centre_y());

    std::vector<zv::records::MemoryCard> cards;
    EXPECT_TRUE(eventually([&] { return !(cards = stored_cards(data)).empty(); }, 10s));
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].label, "SanDisk");
    EXPECT_EQ(cards[0].brand, "Extreme PRO");
    EXPECT_EQ(cards[0].model, "V30 Plus");
    form = CardForm{label, model, *add};
}

// The dark theme's danger colour, which marks a refused change's toast on its left side.
constexpr unsigned long kDarkDanger = 0xf87171UL;

// The widths of the run of `rgb` at the left edge of what the picture shows in that colour, row
// by row, rounded corners left out: a border down a whole side gives one width on every row.
std::set<int> left_edge_runs(const zv::imaging::RgbImage& picture, unsigned long rgb) {
    constexpr int corner = 16;
    constexpr int tolerance = 30;
    std::set<int> widths;
    const auto edge = zv::test::box_of_colour(picture, rgb, tolerance);
    if (!edge) {
        return widths;
    }
    const auto left = static_cast<std::uint32_t>(edge->left);
    for (auto row = static_cast<std::uint32_t>(edge->top + corner);
         row + corner < static_cast<std::uint32_t>(edge->bottom()); ++row) {
        std::uint32_t x = left;
        while (x < picture.width && zv::test::distance_to(picture, picture.offset(x, row), rgb) <= tolerance) {
            ++x;
        }
        widths.insert(static_cast<int>(x - left));
    }
    return widths;
}

// Clicks a field of the page and waits for its focus ring: the web view may take keys sent right
// after a click before the click has moved the focus.
bool click_to_focus(Display* display, Window window, const Box& whole, const Box& field) {
    zv::test::click(display, window, field.centre_x(), field.centre_y());
    return eventually([&] { return focused_in_page(display, window, whole) == field; }, 2s, 20ms);
}

// A capacity too large for the catalogue is refused by the core, and the refusal's toast, drawn on
// the opaque glass of the window, carries a 3 px left border of the danger colour. The capacity
// field comes after the model field; the label goes last, as it lights the "add" button up in the
// accent colour of the focus rings.
void expect_refused_card_toast_marks_its_tone(Display* display, Window window, const Box& whole, const CardForm& form) {
    // The form is emptied once the card before is listed.
    ASSERT_TRUE(zv::test::wait_until_still(display, window, page_part(whole)));
    ASSERT_TRUE(click_to_focus(display, window, whole, form.model));
    zv::test::press_key(display, XK_Tab);
    std::optional<Box> capacity;
    ASSERT_TRUE(eventually(
        [&] {
            capacity = focused_in_page(display, window, whole);
            return looks_like_a_field(capacity) && *capacity != form.model;
        },
        2s, 20ms))
        << "the capacity field did not take the focus";
    zv::test::type_text(display, "99999999999999999999", kKeyPace);
    ASSERT_TRUE(click_to_focus(display, window, whole, form.label));
    zv::test::type_text(display, "x", kKeyPace);
    zv::test::click(display, window, form.add.centre_x(), form.add.centre_y());

    // Toasts stand at the bottom right, 360 px wide.
    const Box corner{whole.width - 400, whole.height - 180, 400, 180};
    std::set<int> runs;
    eventually(
        [&] {
            const auto picture = capture(display, window, corner);
            runs = picture ? left_edge_runs(*picture, kDarkDanger) : std::set<int>{};
            return runs == std::set<int>{3};
        },
        4s, 50ms);
    if (const auto frame = capture_whole(display, window)) {
        save_screenshot(*frame, "desktop-refused-card-toast");
    }
    EXPECT_EQ(runs, std::set<int>{3}) << "the danger toast's left border, row by row";
}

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

// The program's way from its start to its close: the window, the core's answer, a page scrolled
// under the header, a card typed at speed and one refused, a second instance refused, and the
// close.
TEST(DesktopProgram, OpensItsWindowServesThePageAndCloses) {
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

    const Box whole{0, 0, attributes.width, attributes.height};
    expect_page_hidden_under_the_header(display, *window, whole);
    std::optional<CardForm> card_form;
    expect_fast_typing_lands_in_its_fields(display, *window, whole, data, card_form);
    ASSERT_TRUE(card_form.has_value()) << "the card form was not found";
    expect_refused_card_toast_marks_its_tone(display, *window, whole, *card_form);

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

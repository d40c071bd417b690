#include "host/desktop/desktop_window.hpp"

#include "host/bridge_protocol.hpp"
#include "host/desktop/bridge_script.hpp"
#include "host/desktop/gtk_signal.hpp"
#include "host/desktop/native_dialogs.hpp"
#include "host/desktop/page_language.hpp"
#include "host/desktop/startup_marks.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <cmath>
#include <string>
#include <utility>

namespace zv::host::desktop {
namespace {

constexpr std::string_view kWindowIconPath = "/brand/favicon-32.png";

// The ground of the dark theme (the style sheet's graphite). The page starts dark unless the user
// chose the light theme, and that choice lives in the page's own storage, out of the host's reach:
// the window and the web view are painted with the dark ground until the page draws itself, so
// that no white frame shows at start.
constexpr std::string_view kStartGroundColour = "#0d0f12";

GdkRGBA start_ground() {
    GdkRGBA colour{};
    gdk_rgba_parse(&colour, std::string(kStartGroundColour).c_str());
    return colour;
}

// One channel (0 to 1) placed where the visual keeps it in a pixel value.
unsigned long channel_bits(double value, guint32 mask, int shift, int precision) {
    const auto top = static_cast<double>((1UL << precision) - 1);
    return (static_cast<unsigned long>(std::lround(value * top)) << shift) & mask;
}

unsigned long pixel_value(GdkVisual* visual, const GdkRGBA& colour) {
    guint32 mask = 0;
    int shift = 0;
    int precision = 0;
    gdk_visual_get_red_pixel_details(visual, &mask, &shift, &precision);
    unsigned long pixel = channel_bits(colour.red, mask, shift, precision);
    gdk_visual_get_green_pixel_details(visual, &mask, &shift, &precision);
    pixel |= channel_bits(colour.green, mask, shift, precision);
    gdk_visual_get_blue_pixel_details(visual, &mask, &shift, &precision);
    return pixel | channel_bits(colour.blue, mask, shift, precision);
}

// An X server fills a mapped window with the window's own background until the toolkit's first
// paint, and the toolkit leaves that background black; other displays show nothing before the
// first paint. The window must be realized.
void give_native_window_the_ground(GtkWidget* window, const GdkRGBA& ground) {
    GdkWindow* native = gtk_widget_get_window(window);
    if (native == nullptr || !GDK_IS_X11_WINDOW(native)) {
        return;
    }
    XSetWindowBackground(GDK_WINDOW_XDISPLAY(native), GDK_WINDOW_XID(native),
                         pixel_value(gdk_window_get_visual(native), ground));
}

// The window's own background shows before the web view has drawn anything.
void paint_window_ground(GtkWidget* window) {
    auto provider = adopt_object(gtk_css_provider_new());
    const std::string css = "window { background-color: " + std::string(kStartGroundColour) + "; }";
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()), nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_realize(window);
    give_native_window_the_ground(window, start_ground());
}

// The page is a flat document of boxes, text and small pictures: drawn on the processor it is on
// screen about twice as soon as through the GPU compositor, whose set-up (a GL context, buffers
// shared with the UI process) comes before the first frame and is slowest where no GPU is there.
// Nor does it play media, use WebGL or come back to pages through history.
// Without the compositor the web view draws no backdrop filter: the page is told so at the start
// of each document (kDrawnWithoutCompositorScript), and draws its glass panels opaque rather than
// showing its text through them.
void disable_what_the_page_never_uses(WebKitSettings* settings) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
}

// Run before any script of the page, the root element being there; the style sheet keys its
// opaque glass on this attribute.
constexpr std::string_view kDrawnWithoutCompositorScript =
    "document.documentElement.setAttribute('data-compositing', 'none');";

// A script run in the top frame of the program's own pages at the start of each document.
void add_document_start_script(WebKitUserContentManager* manager, std::string_view source) {
    const std::string own_pages = std::string(kOwnOrigin) + "/*";
    const char* const allow_list[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

struct ScriptReplyReleaser {
    void operator()(WebKitScriptMessageReply* reply) const noexcept { webkit_script_message_reply_unref(reply); }
};

// A reply to the page goes back as the JSON text of its envelope; the bridge parses it.
ReplyFn reply_to_page(WebKitScriptMessageReply* reply, JSCContext* js_context) {
    std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply), ScriptReplyReleaser{});
    std::shared_ptr<JSCContext> context(JSC_CONTEXT(g_object_ref(js_context)), GObjectReleaser{});
    return [held, context](Reply answer) {
        const std::string envelope = reply_envelope(answer);
        GObjectPtr<JSCValue> value(jsc_value_new_string(context.get(), envelope.c_str()));
        webkit_script_message_reply_return_value(held.get(), value.get());
    };
}

GObjectPtr<GdkPixbuf> window_icon(const AssetServer& assets) {
    auto icon = assets.serve(kWindowIconPath);
    if (!icon || icon->path != kWindowIconPath) {
        return nullptr;
    }
    auto loader = adopt_object(gdk_pixbuf_loader_new());
    const bool loaded = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(icon->body.data()),
                                                icon->body.size(), nullptr) &&
                        gdk_pixbuf_loader_close(loader.get(), nullptr);
    return loaded ? share_object(gdk_pixbuf_loader_get_pixbuf(loader.get())) : nullptr;
}

void mark_load_event(WebKitLoadEvent event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED: mark_startup("page load started"); break;
        case WEBKIT_LOAD_COMMITTED: mark_startup("page committed"); break;
        case WEBKIT_LOAD_FINISHED: mark_startup("page loaded"); break;
        default: break;
    }
}

std::string mime_type(std::string_view content_type) {
    return std::string(content_type.substr(0, content_type.find(';')));
}

}  // namespace

bool is_own_address(std::string_view uri) noexcept {
    if (!uri.starts_with(kOwnOrigin)) {
        return false;
    }
    const std::string_view rest = uri.substr(kOwnOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

DesktopWindow::DesktopWindow(const Configuration& configuration, std::shared_ptr<UiQueue> ui,
                             const std::filesystem::path& web_data_folder)
    : configuration_(configuration),
      ui_(std::move(ui)),
      assets_(embedded_assets(), configuration, std::string(kOwnOrigin)) {
    build_web_view(web_data_folder);
    build_window();
}

DesktopWindow::~DesktopWindow() {
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

void DesktopWindow::build_web_view(const std::filesystem::path& web_data_folder) {
    // Local storage and the web view's other data live in a folder of their own, so that the
    // page's preferences survive a restart.
    auto data_manager = adopt_object(webkit_website_data_manager_new("base-data-directory", web_data_folder.c_str(),
                                                                     "base-cache-directory",
                                                                     (web_data_folder / "cache").c_str(), nullptr));
    context_ = adopt_object(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    speak_french_in_pages(context_.get());
    webkit_web_context_register_uri_scheme(context_.get(), std::string(kOwnScheme).c_str(), on_scheme_request, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kOwnScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kOwnScheme).c_str());

    content_manager_ = adopt_object(webkit_user_content_manager_new());
    add_document_start_script(content_manager_.get(), kBridgeScript);
    add_document_start_script(content_manager_.get(), kDrawnWithoutCompositorScript);
    const std::string signal = "script-message-with-reply-received::" + std::string(kMessageHandlerName);
    connect_signal(content_manager_.get(), signal.c_str(), on_call, this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_manager_.get(), std::string(kMessageHandlerName).c_str(), nullptr);

    auto settings = adopt_object(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    disable_what_the_page_never_uses(settings.get());
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                         content_manager_.get(), "settings", settings.get(), nullptr));
    // Drawn until the page paints its own ground.
    const GdkRGBA ground = start_ground();
    webkit_web_view_set_background_color(view_, &ground);
    // Files dropped on the window are not the page's: no drop target, so nothing navigates.
    gtk_drag_dest_unset(GTK_WIDGET(view_));
    connect_signal(view_, "decide-policy", on_decide_policy, nullptr);
    connect_signal(view_, "permission-request", on_permission_request, nullptr);
    connect_signal(view_, "load-changed", on_load_changed, this);
    connect_signal(view_, "web-process-terminated", on_web_process_terminated, this);
}

void DesktopWindow::build_window() {
    const WindowSettings& settings = configuration_.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, settings.width, settings.height);
    GdkGeometry smallest{};
    smallest.min_width = settings.min_width;
    smallest.min_height = settings.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &smallest, GDK_HINT_MIN_SIZE);
    paint_window_ground(window_);
    if (auto icon = window_icon(assets_)) {
        gtk_window_set_icon(window, icon.get());
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    connect_signal(window_, "delete-event", on_delete, this);
    connect_signal(window_, "destroy", on_destroy, this);
}

void DesktopWindow::load_page() { webkit_web_view_load_uri(view_, (std::string(kOwnOrigin) + "/").c_str()); }

void DesktopWindow::show() {
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

HostCommandTable DesktopWindow::host_commands() {
    auto parent = [this] { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; };
    HostCommandTable table;
    table.commands.emplace_back("dialog.open", [parent](const nlohmann::json& args, Responder responder) {
        open_file_dialog(parent(), args, std::move(responder));
    });
    table.commands.emplace_back("dialog.message", [parent](const nlohmann::json& args, Responder responder) {
        show_message(parent(), args, std::move(responder));
    });
    table.commands.emplace_back("dialog.confirm", [parent](const nlohmann::json& args, Responder responder) {
        ask_confirmation(parent(), args, std::move(responder));
    });
    table.commands.emplace_back("window.destroy", [this](const nlohmann::json&, Responder responder) {
        responder.resolve("null");
        // After the answer has reached the page, which is being torn down with the window.
        ui_->post([this] { destroy_window(); });
    });
    table.commands.emplace_back("window.watch_close", watch_close_command(page_watches_close_));
    return table;
}

void DesktopWindow::deliver(const std::string& envelope_json) {
    if (destroyed_ || view_ == nullptr) {
        return;
    }
    const std::string script = "window.__zorvellBridge&&window.__zorvellBridge.deliver(" + envelope_json + ");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void DesktopWindow::serve(WebKitURISchemeRequest* request) const {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto answer = uri != nullptr && is_own_address(uri) ? assets_.serve(path != nullptr ? path : "/")
                                                        : std::unexpected(std::string("Adresse inconnue"));
    if (!answer) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const auto size = static_cast<gint64>(answer->body.size());
    GBytesPtr bytes(g_bytes_new(answer->body.data(), answer->body.size()));
    auto stream = adopt_object(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt_object(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), mime_type(answer->content_type).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", std::string(answer->content_type).c_str());
    if (answer->content_security_policy) {
        soup_message_headers_replace(headers, "Content-Security-Policy", answer->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void DesktopWindow::receive_call(JSCValue* message, WebKitScriptMessageReply* reply) {
    ReplyFn answer = reply_to_page(reply, jsc_value_get_context(message));
    if (!jsc_value_is_string(message)) {
        answer(std::unexpected(std::string("Appel invalide : un texte JSON est attendu")));
        return;
    }
    GCharPtr text(jsc_value_to_string(message));
    auto invocation = parse_invocation(text.get());
    if (!invocation) {
        answer(std::unexpected(std::move(invocation.error())));
        return;
    }
    const char* page = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
    const CallOrigin origin{configuration_.window.label, page != nullptr && is_own_address(page)};
    if (!first_call_marked_) {
        first_call_marked_ = true;
        mark_startup("first call of the page");
    }
    entry_->invoke(std::move(invocation->name), Payload(std::move(invocation->args)), std::move(answer), origin);
}

void DesktopWindow::destroy_window() {
    if (window_ != nullptr) {
        gtk_widget_destroy(window_);
    }
}

void DesktopWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<const DesktopWindow*>(self)->serve(request);
}

gboolean DesktopWindow::on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
    static_cast<DesktopWindow*>(self)->receive_call(message, reply);
    return TRUE;  // answered now or later through the reply kept by the responder
}

gboolean DesktopWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto& window = *static_cast<DesktopWindow*>(self);
    if (!window.page_watches_close_) {
        return FALSE;
    }
    window.deliver(event_envelope(kCloseRequestedEvent, "null"));
    return TRUE;  // the page decides, and destroys the window when it is ready
}

void DesktopWindow::on_destroy(GtkWidget*, gpointer self) {
    auto& window = *static_cast<DesktopWindow*>(self);
    window.destroyed_ = true;
    window.window_ = nullptr;
    window.view_ = nullptr;
    gtk_main_quit();
}

gboolean DesktopWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && is_own_address(uri)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

gboolean DesktopWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

void DesktopWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    mark_load_event(event);
    if (event == WEBKIT_LOAD_STARTED) {
        // A new page starts without any watcher of the close.
        static_cast<DesktopWindow*>(self)->page_watches_close_ = false;
    }
}

void DesktopWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    // The page is gone with its watchers: the user must still be able to close the window.
    static_cast<DesktopWindow*>(self)->page_watches_close_ = false;
}

}  // namespace zv::host::desktop

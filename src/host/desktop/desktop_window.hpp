#pragma once

#include "host/app_handle.hpp"
#include "host/asset_serving.hpp"
#include "host/command_entry.hpp"
#include "host/glib_handles.hpp"
#include "host/ui_queue.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zv::host::desktop {

// The scheme and origin under which the window's web view loads the embedded front end.
inline constexpr std::string_view kOwnScheme = "zorvell";
inline constexpr std::string_view kOwnOrigin = "zorvell://localhost";

bool is_own_address(std::string_view uri) noexcept;

// The window `main` and its web view: serves the embedded assets under the program's own secure
// scheme, carries the page's calls to the command entry and the core's events to the page, keeps
// navigation on the program's origin, and hands the close of the window to the page when the
// page watches it.
class DesktopWindow final : public EventSink {
public:
    DesktopWindow(const Configuration& configuration, std::shared_ptr<UiQueue> ui,
                  const std::filesystem::path& web_data_folder);
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Must be set before `load_page`; the entry outlives the window.
    void attach(CommandEntry& entry) noexcept { entry_ = &entry; }

    // Shows the window.
    void show();

    // Starts the page's web process and its load. Called before the start-up procedure: the
    // process starts on its own (its libraries, its JavaScript engine) meanwhile, and its requests
    // wait in the event loop until then.
    void load_page();

    // The host services of this window, for the command entry.
    HostCommandTable host_commands();

    void deliver(const std::string& envelope_json) override;

private:
    void build_window();
    void build_web_view(const std::filesystem::path& web_data_folder);
    void serve(WebKitURISchemeRequest* request) const;
    void receive_call(JSCValue* message, WebKitScriptMessageReply* reply);
    void destroy_window();

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

    const Configuration& configuration_;
    std::shared_ptr<UiQueue> ui_;
    AssetServer assets_;
    CommandEntry* entry_ = nullptr;
    GtkWidget* window_ = nullptr;    // owned by GTK as a top-level window until destroyed
    WebKitWebView* view_ = nullptr;  // child of window_
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_manager_;
    bool page_watches_close_ = false;
    bool destroyed_ = false;
    bool first_call_marked_ = false;
};

}  // namespace zv::host::desktop

#pragma once

#include "host/app_handle.hpp"
#include "host/asset_serving.hpp"
#include "host/command_entry.hpp"
#include "host/glib_handles.hpp"
#include "platform/opener.hpp"

#include <libsoup/soup.h>

#include <deque>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace zv::host {

// The HTTP side of the test host (see test_host.hpp for the routes). Lives on the UI thread.
class TestHostServer final : public EventSink {
public:
    TestHostServer(const Configuration& configuration, std::string token);
    ~TestHostServer() override;
    TestHostServer(const TestHostServer&) = delete;
    TestHostServer& operator=(const TestHostServer&) = delete;

    // Both must be set before `listen`; they outlive the server.
    void attach(CommandEntry& entry, const AppHandle& app) noexcept {
        entry_ = &entry;
        app_ = &app;
    }

    // Binds a free port of 127.0.0.1 on the thread-default main context.
    std::expected<void, std::string> listen();
    const std::string& origin() const noexcept { return origin_; }

    HostCommandTable host_commands();
    void deliver(const std::string& envelope_json) override;

    struct Stream;  // one open event stream

private:
    void handle(SoupServerMessage* message, std::string_view path, GHashTable* query);
    void handle_invoke(SoupServerMessage* message);
    void open_event_stream(SoupServerMessage* message);
    void queue_dialog_answer(SoupServerMessage* message);
    void request_close(SoupServerMessage* message);
    bool authorised(SoupServerMessage* message, GHashTable* query) const;
    bool addressed_here(SoupMessageHeaders* headers) const;
    // Takes an event stream out of the list; the caller ends it.
    std::shared_ptr<Stream> forget_stream(Stream& stream);
    // Ends the stream as soon as its client closes the connection.
    void watch_hang_up(Stream& stream);
    static gboolean on_stream_hang_up(GSocket*, GIOCondition, gpointer data);

    static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer self);
    static void on_headers(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer self);

    const Configuration& configuration_;
    std::string token_;
    std::string authority_;  // "127.0.0.1:PORT", what the Host header must say
    std::string origin_;
    std::unique_ptr<AssetServer> assets_;
    GObjectPtr<SoupServer> server_;
    CommandEntry* entry_ = nullptr;
    const AppHandle* app_ = nullptr;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::deque<nlohmann::json> dialog_answers_;
    nlohmann::json dialogs_opened_ = nlohmann::json::array();
    bool page_watches_close_ = false;
    bool destroyed_ = false;
    // No test run opens a real handler: links and paths handed to the system's opener are kept here.
    platform::RecordingOpener opener_;
};

}  // namespace zv::host

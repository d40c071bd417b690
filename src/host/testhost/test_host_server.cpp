#include "host/testhost/test_host_server.hpp"
#include "text/fill.hpp"

#include "host/bridge_protocol.hpp"
#include "host/testhost/test_host.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

namespace zv::host {

using text::fill;
namespace {

// Just above the 64 MiB argument limit of long commands.
constexpr std::uint64_t kRequestBodyLimit = 80ULL * 1024 * 1024;
// Event frames an event-stream client may leave unread before it is disconnected: far above
// any burst of progress events, far below what a few stalled clients could pin in memory.
constexpr std::size_t kEventStreamBacklogLimit = 1024 * 1024;
constexpr const char* kTokenHeader = "X-Zorvell-Token";
constexpr std::string_view kReservedPrefix = "/__zv/";

// A message whose answer comes later: the message stays referenced, and the answer is dropped
// when the client has gone meanwhile.
struct PendingMessage {
    GObjectPtr<SoupServerMessage> message;
    gulong finished_handler = 0;
    bool finished = false;

    PendingMessage() = default;
    PendingMessage(const PendingMessage&) = delete;
    PendingMessage& operator=(const PendingMessage&) = delete;
    ~PendingMessage() {
        if (finished_handler != 0) {
            g_signal_handler_disconnect(message.get(), finished_handler);
        }
    }
};

void mark_finished(SoupServerMessage*, gpointer data) { static_cast<PendingMessage*>(data)->finished = true; }

std::shared_ptr<PendingMessage> keep_pending(SoupServerMessage* message) {
    auto pending = std::make_shared<PendingMessage>();
    pending->message = share_object(message);
    pending->finished_handler = g_signal_connect_data(message, "finished", reinterpret_cast<GCallback>(mark_finished),
                                                      pending.get(), nullptr, static_cast<GConnectFlags>(0));
    return pending;
}

void respond(SoupServerMessage* message, guint status, std::string_view content_type, std::string_view body) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, std::string(content_type).c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
}

void respond_json(SoupServerMessage* message, guint status, std::string_view json_text) {
    respond(message, status, "application/json", json_text);
}

void respond_status(SoupServerMessage* message, guint status) {
    soup_server_message_set_status(message, status, nullptr);
}

std::string request_body(SoupServerMessage* message) {
    GBytesPtr bytes(soup_message_body_flatten(soup_server_message_get_request_body(message)));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return {data, size};
}

bool is_method(SoupServerMessage* message, std::string_view method) {
    return method == soup_server_message_get_method(message);
}

std::size_t count_headers(SoupMessageHeaders* headers, const char* name) {
    SoupMessageHeadersIter iterator;
    soup_message_headers_iter_init(&iterator, headers);
    const char* found_name = nullptr;
    const char* found_value = nullptr;
    std::size_t count = 0;
    while (soup_message_headers_iter_next(&iterator, &found_name, &found_value) != FALSE) {
        if (g_ascii_strcasecmp(found_name, name) == 0) {
            ++count;
        }
    }
    return count;
}

// The one header `name` of the request; nothing when it is absent or repeated.
std::optional<std::string_view> single_header(SoupMessageHeaders* headers, const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    if (value == nullptr || count_headers(headers, name) != 1) {
        return std::nullopt;
    }
    return std::string_view(value);
}

// The declared body length: one Content-Length of decimal digits only (no sign) within the
// limit. Anything else would leave the connection waiting for a body that never comes.
guint judge_declared_length(SoupMessageHeaders* headers) {
    const auto declared = single_header(headers, "Content-Length");
    const auto is_digit = [](char c) { return g_ascii_isdigit(c) != FALSE; };
    if (!declared || declared->empty() || !std::ranges::all_of(*declared, is_digit)) {
        return SOUP_STATUS_BAD_REQUEST;
    }
    std::uint64_t length = 0;
    const auto parsed = std::from_chars(declared->data(), declared->data() + declared->size(), length);
    return parsed.ec != std::errc{} || length > kRequestBodyLimit ? SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE : 0;
}

// Answers a request whose headers are refused and closes its connection now, without reading
// the body that the request announces: libsoup would otherwise read (and wait for) all of it
// before sending any answer. The message is given up to libsoup's clean-up.
void refuse_at_once(SoupServerMessage* message, guint status, std::string_view text) {
    auto stream = adopt_object(soup_server_message_steal_connection(message));
    if (!stream) {
        return;
    }
    const std::string answer = fill(
        "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\n"
        "Connection: close\r\n\r\n{}",
        {std::to_string(status), soup_status_get_phrase(status), std::to_string(text.size()), text});
    GOutputStream* output = g_io_stream_get_output_stream(stream.get());
    g_output_stream_write_all(output, answer.data(), answer.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(output, nullptr, nullptr);
    g_io_stream_close(stream.get(), nullptr, nullptr);
}

void mark_written(SoupServerMessage*, guint size, gpointer data);

}  // namespace

// One open event stream and the bytes of its frames that the client has not taken yet. While the
// answer is being written nothing reads the connection, so a client that goes away would only be
// noticed at the next event: the watch on the socket notices it at once.
struct TestHostServer::Stream {
    std::shared_ptr<PendingMessage> pending;
    std::size_t unsent = 0;
    gulong written_handler = 0;
    GSourcePtr hang_up_watch;
    TestHostServer* server = nullptr;  // set with the watch, which it outlives

    explicit Stream(std::shared_ptr<PendingMessage> message) : pending(std::move(message)) {
        written_handler =
            g_signal_connect_data(pending->message.get(), "wrote-body-data", reinterpret_cast<GCallback>(mark_written),
                                  this, nullptr, static_cast<GConnectFlags>(0));
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        if (hang_up_watch) {
            g_source_destroy(hang_up_watch.get());
        }
        g_signal_handler_disconnect(pending->message.get(), written_handler);
    }
};

namespace {

void mark_written(SoupServerMessage*, guint size, gpointer data) {
    auto& stream = *static_cast<TestHostServer::Stream*>(data);
    stream.unsent -= std::min<std::size_t>(stream.unsent, size);
}

}  // namespace

TestHostServer::TestHostServer(const Configuration& configuration, std::string token)
    : configuration_(configuration), token_(std::move(token)) {}

TestHostServer::~TestHostServer() {
    if (server_) {
        soup_server_disconnect(server_.get());
    }
}

std::expected<void, std::string> TestHostServer::listen() {
    server_ = adopt_object(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "server-header", "zorvell-testhost", nullptr)));
    soup_server_add_early_handler(server_.get(), nullptr, on_headers, this, nullptr);
    soup_server_add_handler(server_.get(), nullptr, on_request, this, nullptr);
    GError* raw_error = nullptr;
    if (soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw_error) == FALSE) {
        GErrorPtr error(raw_error);
        return std::unexpected(fill("écoute sur 127.0.0.1 impossible : {}", {error->message}));
    }
    GSList* uris = soup_server_get_uris(server_.get());
    const int port = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (port <= 0) {
        return std::unexpected(std::string("port d'écoute inconnu"));
    }
    authority_ = "127.0.0.1:" + std::to_string(port);
    origin_ = "http://" + authority_;
    assets_ = std::make_unique<AssetServer>(embedded_assets(), configuration_, origin_);
    return {};
}

HostCommandTable TestHostServer::host_commands() {
    HostCommandTable table;
    table.commands.emplace_back("dialog.open", [this](const nlohmann::json& args, Responder responder) {
        dialogs_opened_.push_back(args);
        nlohmann::json answer = nullptr;  // no answer queued: the user cancels
        if (!dialog_answers_.empty()) {
            answer = std::move(dialog_answers_.front());
            dialog_answers_.pop_front();
        }
        responder.resolve(answer.dump());
    });
    table.commands.emplace_back("window.destroy", [this](const nlohmann::json&, Responder responder) {
        destroyed_ = true;
        responder.resolve("null");
    });
    table.commands.emplace_back("window.watch_close", watch_close_command(page_watches_close_));
    return table;
}

// A client that has left more than the backlog limit unread is disconnected, so that a stalled
// or hostile client cannot make the host hold every event for ever; a page's event source then
// connects again.
void TestHostServer::deliver(const std::string& envelope_json) {
    const std::string frame = "data: " + envelope_json + "\n\n";
    std::erase_if(streams_, [](const auto& stream) { return stream->pending->finished; });
    std::vector<std::shared_ptr<Stream>> stalled;
    for (const auto& stream : streams_) {
        if (stream->unsent + frame.size() > kEventStreamBacklogLimit) {
            stalled.push_back(stream);
            continue;
        }
        SoupServerMessage* message = stream->pending->message.get();
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, frame.data(),
                                 frame.size());
        stream->unsent += frame.size();
        soup_server_message_unpause(message);
    }
    for (const auto& stream : stalled) {
        forget_stream(*stream);
        auto connection = adopt_object(soup_server_message_steal_connection(stream->pending->message.get()));
        if (connection) {
            g_io_stream_close(connection.get(), nullptr, nullptr);
        }
    }
}

std::shared_ptr<TestHostServer::Stream> TestHostServer::forget_stream(Stream& stream) {
    const auto kept = std::ranges::find(streams_, &stream, &std::shared_ptr<Stream>::get);
    if (kept == streams_.end()) {
        return nullptr;
    }
    std::shared_ptr<Stream> forgotten = *kept;
    streams_.erase(kept);
    return forgotten;
}

// An event stream's client sends nothing once its request is read, so its socket turning
// readable means that it has closed the connection (or broken the protocol). The answer is then
// ended the ordinary way, and the server library closes the connection once it has written the
// last chunk, or failed to.
gboolean TestHostServer::on_stream_hang_up(GSocket*, GIOCondition, gpointer data) {
    auto& watched = *static_cast<Stream*>(data);
    const auto ended = watched.server->forget_stream(watched);
    if (ended && !ended->pending->finished) {
        SoupServerMessage* message = ended->pending->message.get();
        soup_message_body_complete(soup_server_message_get_response_body(message));
        soup_server_message_unpause(message);
    }
    return G_SOURCE_REMOVE;
}

void TestHostServer::watch_hang_up(Stream& stream) {
    GSocket* socket = soup_server_message_get_socket(stream.pending->message.get());
    if (socket == nullptr) {
        return;
    }
    stream.hang_up_watch.reset(
        g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr));
    stream.server = this;
    // The stream destroys the watch before it goes, so it may be the callback's data.
    g_source_set_callback(stream.hang_up_watch.get(),
                          reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_stream_hang_up)), &stream,
                          nullptr);
    g_source_attach(stream.hang_up_watch.get(), g_main_context_get_thread_default());
}

bool TestHostServer::authorised(SoupServerMessage* message, GHashTable* query) const {
    const char* given = nullptr;
    if (is_method(message, "GET")) {
        given = query != nullptr ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
    } else {
        given = soup_message_headers_get_one(soup_server_message_get_request_headers(message), kTokenHeader);
    }
    return given != nullptr && same_token(given, token_);
}

// Only this host's own address may be named: a page of another site that reaches the loopback
// port (through a name that resolves to 127.0.0.1) names its own host or origin.
bool TestHostServer::addressed_here(SoupMessageHeaders* headers) const {
    const auto host = single_header(headers, "Host");
    if (!host || *host != authority_) {
        return false;
    }
    const std::size_t origins = count_headers(headers, "Origin");
    return origins == 0 || (origins == 1 && soup_message_headers_get_one(headers, "Origin") == origin_);
}

void TestHostServer::handle(SoupServerMessage* message, std::string_view path, GHashTable* query) {
    if (!path.starts_with(kReservedPrefix)) {
        if (!is_method(message, "GET") && !is_method(message, "HEAD")) {
            respond_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
            return;
        }
        auto answer = assets_->serve(path);
        if (!answer) {
            respond(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, "text/plain; charset=utf-8", answer.error());
            return;
        }
        if (answer->content_security_policy) {
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Content-Security-Policy",
                                         answer->content_security_policy->c_str());
        }
        respond(message, SOUP_STATUS_OK, answer->content_type, answer->body);
        return;
    }
    struct Route {
        std::string_view path;
        std::string_view method;
        void (*run)(TestHostServer&, SoupServerMessage*);
    };
    static constexpr Route kRoutes[] = {
        {"/__zv/invoke", "POST", [](TestHostServer& self, SoupServerMessage* m) { self.handle_invoke(m); }},
        {"/__zv/events", "GET", [](TestHostServer& self, SoupServerMessage* m) { self.open_event_stream(m); }},
        {"/__zv/test/dialog", "POST", [](TestHostServer& self, SoupServerMessage* m) { self.queue_dialog_answer(m); }},
        {"/__zv/test/dialogs", "GET",
         [](TestHostServer& self, SoupServerMessage* m) {
             respond_json(m, SOUP_STATUS_OK, self.dialogs_opened_.dump());
         }},
        {"/__zv/test/close", "POST", [](TestHostServer& self, SoupServerMessage* m) { self.request_close(m); }},
        {"/__zv/test/state", "GET",
         [](TestHostServer& self, SoupServerMessage* m) {
             respond_json(m, SOUP_STATUS_OK, nlohmann::json{{"destroyed", self.destroyed_}}.dump());
         }},
        {"/__zv/test/opened", "GET",
         [](TestHostServer& self, SoupServerMessage* m) {
             respond_json(m, SOUP_STATUS_OK, nlohmann::json(self.opener_.opened()).dump());
         }},
    };
    for (const Route& route : kRoutes) {
        if (route.path != path) {
            continue;
        }
        if (!is_method(message, route.method)) {
            respond_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
        } else if (!authorised(message, query)) {
            respond(message, SOUP_STATUS_FORBIDDEN, "text/plain; charset=utf-8", "Jeton absent ou invalide");
        } else {
            route.run(*this, message);
        }
        return;
    }
    respond_status(message, SOUP_STATUS_NOT_FOUND);
}

void TestHostServer::handle_invoke(SoupServerMessage* message) {
    auto invocation = parse_invocation(request_body(message));
    if (!invocation) {
        respond_json(message, SOUP_STATUS_BAD_REQUEST, reply_envelope(std::unexpected(invocation.error())));
        return;
    }
    auto pending = keep_pending(message);
    soup_server_message_pause(message);
    ReplyFn answer = [pending](Reply reply) {
        if (pending->finished) {
            return;
        }
        SoupServerMessage* waiting = pending->message.get();
        respond_json(waiting, SOUP_STATUS_OK, reply_envelope(reply));
        soup_server_message_unpause(waiting);
    };
    const CallOrigin origin{configuration_.window.label, true};
    entry_->invoke(std::move(invocation->name), Payload(std::move(invocation->args)), std::move(answer), origin);
}

void TestHostServer::open_event_stream(SoupServerMessage* message) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    constexpr std::string_view opening = ": ouvert\n\n";
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    // What has been sent is not kept: the stream lives as long as the page.
    soup_message_body_set_accumulate(body, FALSE);
    soup_message_body_append(body, SOUP_MEMORY_COPY, opening.data(), opening.size());
    auto stream = std::make_shared<Stream>(keep_pending(message));
    stream->unsent = opening.size();
    watch_hang_up(*stream);
    streams_.push_back(std::move(stream));
}

void TestHostServer::queue_dialog_answer(SoupServerMessage* message) {
    nlohmann::json answer = nlohmann::json::parse(request_body(message), nullptr, false);
    const bool texts =
        answer.is_array() && std::ranges::all_of(answer, [](const auto& item) { return item.is_string(); });
    if (answer.is_discarded() || !(answer.is_null() || answer.is_string() || texts)) {
        respond(message, SOUP_STATUS_BAD_REQUEST, "text/plain; charset=utf-8",
                "Réponse de dialogue attendue : un texte, une liste de textes ou null");
        return;
    }
    dialog_answers_.push_back(std::move(answer));
    respond_status(message, SOUP_STATUS_NO_CONTENT);
}

void TestHostServer::request_close(SoupServerMessage* message) {
    if (page_watches_close_) {
        app_->emit(kCloseRequestedEvent, "null");
    } else {
        destroyed_ = true;
    }
    respond_status(message, SOUP_STATUS_NO_CONTENT);
}

void TestHostServer::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                                gpointer self) {
    static_cast<TestHostServer*>(self)->handle(message, path != nullptr ? path : "/", query);
}

// Refuses, before any body is read, a request not addressed to this host, one that repeats the
// token header, and one whose body is over the limit, of unknown length or of a malformed length.
void TestHostServer::on_headers(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
    // One request per connection: the server library of this system never frees a kept-alive
    // connection that its client closes, so every closed page or client would leave its socket
    // behind until the process runs out of descriptors.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    if (!static_cast<TestHostServer*>(self)->addressed_here(headers)) {
        refuse_at_once(message, SOUP_STATUS_FORBIDDEN, "Hôte ou origine refusés");
        return;
    }
    if (count_headers(headers, kTokenHeader) > 1) {
        refuse_at_once(message, SOUP_STATUS_FORBIDDEN, "Jeton absent ou invalide");
        return;
    }
    guint refusal = 0;
    switch (soup_message_headers_get_encoding(headers)) {
        case SOUP_ENCODING_NONE: break;
        case SOUP_ENCODING_CONTENT_LENGTH: refusal = judge_declared_length(headers); break;
        default: refusal = SOUP_STATUS_LENGTH_REQUIRED; break;
    }
    if (refusal != 0) {
        refuse_at_once(message, refusal, "Corps de requête refusé : longueur absente, invalide ou trop grande");
    }
}

}  // namespace zv::host

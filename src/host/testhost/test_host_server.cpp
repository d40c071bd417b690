#include "host/testhost/test_host_server.hpp"
#include "text/fill.hpp"

#include "host/bridge_protocol.hpp"
#include "host/testhost/test_host.hpp"

#include <algorithm>
#include <utility>

namespace zv::host {

using text::fill;
namespace {

// Just above the 64 MiB argument limit of long commands.
constexpr goffset request_body_limit = 80LL * 1024 * 1024;
constexpr std::string_view token_header = "X-Zorvell-Token";
constexpr std::string_view reserved_prefix = "/__zv/";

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

void respond_status(SoupServerMessage* message, guint status) { soup_server_message_set_status(message, status, nullptr); }

std::string request_body(SoupServerMessage* message) {
    GBytesPtr bytes(soup_message_body_flatten(soup_server_message_get_request_body(message)));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return {data, size};
}

bool is_method(SoupServerMessage* message, std::string_view method) {
    return method == soup_server_message_get_method(message);
}

}  // namespace

struct TestHostServer::Stream {
    std::shared_ptr<PendingMessage> pending;
};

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
    origin_ = "http://127.0.0.1:" + std::to_string(port);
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

void TestHostServer::deliver(const std::string& envelope_json) {
    const std::string frame = "data: " + envelope_json + "\n\n";
    std::erase_if(streams_, [](const auto& stream) { return stream->pending->finished; });
    for (const auto& stream : streams_) {
        SoupServerMessage* message = stream->pending->message.get();
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, frame.data(),
                                 frame.size());
        soup_server_message_unpause(message);
    }
}

bool TestHostServer::authorised(SoupServerMessage* message, GHashTable* query) const {
    const char* given = nullptr;
    if (is_method(message, "GET")) {
        given = query != nullptr ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
    } else {
        given = soup_message_headers_get_one(soup_server_message_get_request_headers(message),
                                             std::string(token_header).c_str());
    }
    return given != nullptr && same_token(given, token_);
}

void TestHostServer::handle(SoupServerMessage* message, std::string_view path, GHashTable* query) {
    if (!path.starts_with(reserved_prefix)) {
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
    static constexpr Route routes[] = {
        {"/__zv/invoke", "POST", [](TestHostServer& self, SoupServerMessage* m) { self.handle_invoke(m); }},
        {"/__zv/events", "GET", [](TestHostServer& self, SoupServerMessage* m) { self.open_event_stream(m); }},
        {"/__zv/test/dialog", "POST", [](TestHostServer& self, SoupServerMessage* m) { self.queue_dialog_answer(m); }},
        {"/__zv/test/dialogs", "GET",
         [](TestHostServer& self, SoupServerMessage* m) { respond_json(m, SOUP_STATUS_OK, self.dialogs_opened_.dump()); }},
        {"/__zv/test/close", "POST", [](TestHostServer& self, SoupServerMessage* m) { self.request_close(m); }},
        {"/__zv/test/state", "GET",
         [](TestHostServer& self, SoupServerMessage* m) {
             respond_json(m, SOUP_STATUS_OK, nlohmann::json{{"destroyed", self.destroyed_}}.dump());
         }},
    };
    for (const Route& route : routes) {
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
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, opening.data(),
                             opening.size());
    streams_.push_back(std::make_shared<Stream>(Stream{keep_pending(message)}));
}

void TestHostServer::queue_dialog_answer(SoupServerMessage* message) {
    nlohmann::json answer = nlohmann::json::parse(request_body(message), nullptr, false);
    const bool texts = answer.is_array() && std::ranges::all_of(answer, [](const auto& item) { return item.is_string(); });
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
        app_->emit(close_requested_event, "null");
    } else {
        destroyed_ = true;
    }
    respond_status(message, SOUP_STATUS_NO_CONTENT);
}

void TestHostServer::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                                gpointer self) {
    static_cast<TestHostServer*>(self)->handle(message, path != nullptr ? path : "/", query);
}

// Refuses a body over the limit before it is read, and a POST of unknown length.
void TestHostServer::on_headers(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
    guint refusal = 0;
    if (encoding == SOUP_ENCODING_CONTENT_LENGTH && soup_message_headers_get_content_length(headers) > request_body_limit) {
        refusal = SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
    } else if (encoding != SOUP_ENCODING_CONTENT_LENGTH && encoding != SOUP_ENCODING_NONE) {
        refusal = SOUP_STATUS_LENGTH_REQUIRED;
    }
    if (refusal != 0) {
        // The body still arrives, but nothing of it is kept.
        soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
        respond_status(message, refusal);
    }
}

}  // namespace zv::host

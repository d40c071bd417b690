/*
 * Gives tests a small blocking HTTP/1.1 client for a server on the loopback address. Each request
 * function opens a fresh socket with connect_loopback, writes the text from request_text through
 * send_all, reads the answer and splits it with parse_head, dechunking when needed. EventStream
 * keeps one connection open: its constructor reads up to the end of the head, and next_data pulls
 * more bytes into pending_ and cuts "data: " lines from its front. port_of turns an announced
 * origin back into the port these functions take.
 */
#include "host/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace zv::test {
namespace {

// Throws when the socket cannot be made or the connect fails, closing a made socket first.
int connect_loopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    return fd;
}

void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a socket the peer already closed into an error return
        // instead of SIGPIPE, which would end the test process.
        const ssize_t done = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) {
            return;  // the server closed early (a refusal); its answer is still readable
        }
        sent += static_cast<std::size_t>(done);
    }
}

// The Host header names the server's address and port unless the request gives its own.
std::string request_text(int port, const std::string& method, const std::string& target,
                         const std::map<std::string, std::string>& headers, const std::string& body,
                         bool keep_alive = false) {
    // Without keep_alive the request asks for Connection: close, so the server ends the connection
    // after its answer and http_request can read to end of stream.
    std::string text = method + " " + target + (keep_alive ? " HTTP/1.1\r\n" : " HTTP/1.1\r\nConnection: close\r\n");
    if (headers.find("Host") == headers.end()) {
        text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    }
    for (const auto& [name, value] : headers) {
        text.append(name).append(": ").append(value).append("\r\n");
    }
    // Only POST gets a computed length, and only when the caller gave none, so a test can send its
    // own Content-Length that disagrees with the body.
    if (method == "POST" && headers.find("Content-Length") == headers.end()) {
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

std::string lower(std::string text) {
    // Passing the byte as unsigned char keeps std::tolower defined for bytes above 127.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Parses the status line and headers; returns the offset of the body.
std::size_t parse_head(const std::string& raw, int& status, std::map<std::string, std::string>& headers) {
    const auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos || raw.size() < 12) {
        throw std::runtime_error("incomplete HTTP answer");
    }
    // The status line starts with nine bytes such as "HTTP/1.1 ", so the code sits at offsets 9 to
    // 11: "HTTP/1.1 403 Forbidden" gives 403; the size check above makes those offsets exist.
    status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    while (line < end) {
        const auto next = raw.find("\r\n", line);
        const auto colon = raw.find(':', line);
        // Only a colon before the line's end marks a header. Names are lower-cased, leading spaces
        // are dropped from values, and a repeated name keeps its last value.
        if (colon != std::string::npos && colon < next) {
            std::string value = raw.substr(colon + 1, next - colon - 1);
            value.erase(0, value.find_first_not_of(' '));
            headers[lower(raw.substr(line, colon - line))] = value;
        }
        line = next + 2;
    }
    return end + 4;
}

std::string dechunk(const std::string& body) {
    std::string plain;
    std::size_t at = 0;
    while (at < body.size()) {
        const auto line_end = body.find("\r\n", at);
        // Each chunk is a hexadecimal size line, that many bytes, then CRLF: for
        // "5\r\nhello\r\n0\r\n\r\n" the first pass appends "hello" and moves at to 1+2+5+2 = 10,
        // where size 0 ends the loop.
        const std::size_t size = std::stoul(body.substr(at, line_end - at), nullptr, 16);
        if (size == 0) {
            break;
        }
        plain += body.substr(line_end + 2, size);
        at = line_end + 2 + size + 2;
    }
    return plain;
}

}  // namespace

HttpResponse http_request(int port, const std::string& method, const std::string& target,
                          const std::map<std::string, std::string>& headers, const std::string& body) {
    const int fd = connect_loopback(port);
    // A server that never answers fails the test instead of hanging it.
    const timeval answer_deadline{30, 0};
    // With this bound a silent server makes recv fail after 30 s, ending the read loop below.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answer_deadline, sizeof answer_deadline);
    send_all(fd, request_text(port, method, target, headers, body));
    std::string raw;
    char buffer[16384];
    ssize_t got = 0;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        raw.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    HttpResponse response;
    // An answer without a complete head leaves status 0, which tests read as no answer.
    if (raw.find("\r\n\r\n") == std::string::npos) {
        return response;  // no answer: the server went away or kept waiting
    }
    const std::size_t body_start = parse_head(raw, response.status, response.headers);
    response.body = raw.substr(body_start);
    // operator[] adds an empty transfer-encoding entry to the headers when the answer has none.
    if (response.headers["transfer-encoding"] == "chunked") {
        response.body = dechunk(response.body);
    }
    return response;
}

HttpResponse http_request_kept_alive(int port, const std::string& method, const std::string& target,
                                     const std::map<std::string, std::string>& headers, const std::string& body) {
    const int fd = connect_loopback(port);
    const timeval answer_deadline{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answer_deadline, sizeof answer_deadline);
    send_all(fd, request_text(port, method, target, headers, body, true));
    std::string raw;
    HttpResponse response;
    std::size_t body_start = std::string::npos;
    std::size_t body_length = 0;
    char buffer[16384];
    ssize_t got = 0;
    // Stops as soon as the head and Content-Length bytes of body are in, since the server keeps
    // the connection open and end of stream would only come at the timeout.
    while ((body_start == std::string::npos || raw.size() < body_start + body_length) &&
           (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        raw.append(buffer, static_cast<std::size_t>(got));
        if (body_start == std::string::npos && raw.find("\r\n\r\n") != std::string::npos) {
            body_start = parse_head(raw, response.status, response.headers);
            // The head is parsed once, when the blank line first appears; std::stoul throws if the
            // answer carries no Content-Length, since operator[] then yields an empty text.
            body_length = std::stoul(response.headers["content-length"]);
        }
    }
    close(fd);  // the client, not the server, ends the connection
    if (body_start != std::string::npos) {
        response.body = raw.substr(body_start);
    }
    return response;
}

EventStream::EventStream(int port, const std::string& target) : fd_(connect_loopback(port)) {
    send_all(fd_, request_text(port, "GET", target, {{"Accept", "text/event-stream"}}, {}));
    // Waits up to 10 s for the whole head, polling every 100 ms; if it never arrives, parse_head
    // throws.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pending_.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    std::map<std::string, std::string> headers;
    const std::size_t body_start = parse_head(pending_, status_, headers);
    // Leaves only stream bytes in pending_ for next_data.
    pending_.erase(0, body_start);
}

EventStream::~EventStream() { close(fd_); }

std::optional<std::string> EventStream::next_data(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // Each event is one chunk, so a "data: " line is never cut by the chunk framing.
        const auto start = pending_.find("data: ");
        // A "data: " line counts only once its newline has arrived; until then more is read.
        const auto end = start == std::string::npos ? start : pending_.find('\n', start);
        if (end != std::string::npos) {
            // Six bytes skip "data: "; everything up to the newline is erased, including any
            // chunk-size lines before the event.
            std::string data = pending_.substr(start + 6, end - start - 6);
            pending_.erase(0, end + 1);
            return data;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready{fd_, POLLIN, 0};
        // A poll timeout loops back so the remaining time is recomputed first.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

bool EventStream::closed_by_server(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[65536];
        // Data is dropped; only a zero or failed read ends the wait with true.
        if (recv(fd_, buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
}

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

}  // namespace zv::test

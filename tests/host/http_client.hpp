#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace zv::test {

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// One HTTP/1.1 request to 127.0.0.1:port over a fresh connection ("Connection: close"), with
// "Host: 127.0.0.1:PORT" unless `headers` gives a Host. Status 0 when no answer comes in 30 s.
HttpResponse http_request(int port, const std::string& method, const std::string& target,
                          const std::map<std::string, std::string>& headers = {}, const std::string& body = {});

// The same request asking to keep the connection open; the answer's Content-Length body is read
// and then the client closes the connection itself.
HttpResponse http_request_kept_alive(int port, const std::string& method, const std::string& target,
                                     const std::map<std::string, std::string>& headers = {},
                                     const std::string& body = {});

// A server-sent event stream, read as it arrives.
class EventStream {
public:
    EventStream(int port, const std::string& target);
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    int status() const noexcept { return status_; }

    // The text after "data: " of the next event, or nothing when none comes before the deadline.
    std::optional<std::string> next_data(std::chrono::milliseconds deadline);

    // Reads and drops what arrives until the server closes the stream; false when it is still
    // open at the deadline.
    bool closed_by_server(std::chrono::milliseconds deadline);

private:
    int fd_ = -1;
    int status_ = 0;
    std::string pending_;
};

// The port of an origin "http://127.0.0.1:PORT".
int port_of(const std::string& origin);

}  // namespace zv::test

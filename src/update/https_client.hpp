#pragma once

// One HTTPS request on libcurl: GET only, HTTPS only, the server's certificate and name checked,
// no redirect followed. A request may have an overall time limit, and is abandoned when no byte
// arrives for the stall limit. A body may be bounded: it is refused as soon as its announced
// length is over the bound, else as soon as what has arrived is.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace zv::update {

struct HttpsOptions {
    std::chrono::seconds timeout{0};  // 0: no overall limit
    std::chrono::seconds stall_limit{60};
    std::string ca_file;           // empty: the system's certificate authorities
    std::uint64_t body_limit = 0;  // the most bytes of body taken; 0: no limit
};

struct HttpsResponse {
    long status = 0;
    std::string body;
    std::optional<std::uint64_t> content_length;  // as announced, when it is a decimal number
};

// Receives each chunk of a successful (2xx) response's body as it arrives, with the announced
// length when there is one.
using ChunkObserver = std::function<void(std::size_t chunk_bytes, std::optional<std::uint64_t> total)>;

struct HttpsFailure {
    enum class Kind {
        transfer,         // no response could be read in full
        body_over_limit,  // the body was longer than the options' limit, or announced so
    };
    Kind kind = Kind::transfer;
    std::string message;  // the transfer's own ("Timeout was reached", "SSL peer certificate ...")
};

// A response of any status is a success here.
std::expected<HttpsResponse, HttpsFailure> https_get(const std::string& url, const HttpsOptions& options,
                                                     const ChunkObserver& on_chunk = {});

}  // namespace zv::update

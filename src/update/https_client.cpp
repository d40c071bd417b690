/*
 * Runs one HTTPS GET on libcurl's easy interface. https_get keeps a Transfer on its stack, points
 * both callbacks at it and lets curl_easy_perform drive them. The header callback records the
 * announced length and may stop the transfer; the body callback appends, enforces the bound and
 * reports chunks. Afterwards a bound overrun outranks libcurl's own result, and the status is read
 * only on success.
 */
#include "update/https_client.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

namespace zv::update {
namespace {

struct CurlCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

// Holds the state https_get shares with both callbacks through their user pointer; it lives on
// https_get's stack for the whole perform call.
struct Transfer {
    CURL* curl = nullptr;
    HttpsResponse response;
    const ChunkObserver* on_chunk = nullptr;
    std::uint64_t body_limit = 0;
    bool over_limit = false;  // set when the transfer was ended for the body's size

    bool within_limit(std::uint64_t length) const { return body_limit == 0 || length <= body_limit; }
};

void initialise_curl_once() {
    static std::once_flag once;
    // The global libcurl setup runs once for the process, even when the first calls race.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

extern "C" std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Without an announced length, the bound is kept as the body arrives.
    if (!transfer->within_limit(std::uint64_t{transfer->response.body.size()} + bytes)) {
        transfer->over_limit = true;
        return 0;  // ends the transfer with a write error
    }
    // Neither an allocation failure nor an observer's exception may cross back into libcurl's C
    // code.
    try {
        transfer->response.body.append(data, bytes);
        long status = 0;
        // The status is looked up per chunk so that only a 2xx body is reported; other bodies are
        // still stored.
        curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300 && transfer->on_chunk != nullptr && *transfer->on_chunk) {
            (*transfer->on_chunk)(bytes, transfer->response.content_length);
        }
    } catch (...) {
        return 0;  // ends the transfer with a write error
    }
    return bytes;
}

// Reads Content-Length as the server wrote it, so that a value that is no decimal number counts
// as no length at all.
extern "C" std::size_t receive_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    constexpr std::string_view name = "content-length:";
    // Each status line opens a new header block, as after an interim response, so a length from an
    // earlier block is dropped.
    if (line.starts_with("HTTP/")) {
        transfer->response.content_length.reset();
        return bytes;
    }
    if (line.size() < name.size()) return bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = line[i];
        // ASCII case folding matches "Content-Length:" in any case; a space before the colon does
        // not match.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return bytes;
    }
    line.remove_prefix(name.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    // An empty value, "12abc" or a number past 64 bits leaves the length as it was.
    if (!line.empty() && error == std::errc() && end == line.data() + line.size()) {
        transfer->response.content_length = value;
        // An announced body over the bound is refused before any of it is read.
        if (!transfer->within_limit(value)) {
            transfer->over_limit = true;
            return 0;  // ends the transfer
        }
    }
    return bytes;
}

std::string failure_text(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail != nullptr && *detail != '\0') text += std::string(" : ") + detail;
    return text;
}

}  // namespace

std::expected<HttpsResponse, HttpsFailure> https_get(const std::string& url, const HttpsOptions& options,
                                                     const ChunkObserver& on_chunk) {
    initialise_curl_once();
    std::unique_ptr<CURL, CurlCleanup> handle(curl_easy_init());
    if (!handle) return std::unexpected(HttpsFailure{HttpsFailure::Kind::transfer, "Client HTTPS indisponible"});
    Transfer transfer;
    transfer.on_chunk = &on_chunk;
    transfer.body_limit = options.body_limit;
    // libcurl writes its detailed message here, so the buffer must last through curl_easy_perform.
    char detail[CURL_ERROR_SIZE] = {};
    CURL* curl = handle.get();
    transfer.curl = curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Restricting protocols to https refuses an http URL outright.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A 3xx reply comes back as the response itself.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Without signals, libcurl's timeouts stay usable in a multithreaded program.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receive_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
    if (options.timeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
    }
    // Less than one byte a second over the stall limit: the server has stopped sending.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count()));
    const CURLcode result = curl_easy_perform(curl);
    // This is checked before the result: an abort from either callback reads as a write error, and
    // the bound explains it better.
    if (transfer.over_limit) {
        return std::unexpected(HttpsFailure{HttpsFailure::Kind::body_over_limit, failure_text(result, detail)});
    }
    if (result != CURLE_OK) {
        return std::unexpected(HttpsFailure{HttpsFailure::Kind::transfer, failure_text(result, detail)});
    }
    // The status is read only once the transfer succeeded; a 404 is returned as a response like
    // any other.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

}  // namespace zv::update

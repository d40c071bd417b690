#include "commands/links.hpp"

#include "json/escapes.hpp"
#include "platform/opener.hpp"
#include "runtime/task.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <array>
#include <optional>

namespace zv::commands {

namespace {

constexpr std::array<std::string_view, 4> kAcceptedPrefixes = {kWhatsappChatPrefix, kWhatsappSendPrefix, kSmsPrefix,
                                                               kTelephonePrefix};

std::optional<std::string_view> accepted_prefix_of(std::string_view url) {
    for (const std::string_view prefix : kAcceptedPrefixes) {
        if (url.starts_with(prefix)) return prefix;
    }
    return std::nullopt;
}

bool is_refused_code_point(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Control characters could end the link early or smuggle a second line into the handler's command.
// A byte sequence that is not UTF-8 is refused as well: its meaning is not known.
bool holds_refused_character(std::string_view url) {
    for (std::size_t at = 0; at < url.size();) {
        const auto step = text::decode_utf8(url, at);
        if (!step.valid || is_refused_code_point(step.code_point)) return true;
        at += step.length;
    }
    return false;
}

using Link = std::expected<std::string, std::string>;

std::unexpected<std::string> invalid_link() { return std::unexpected(std::string(kLinkInvalidMessage)); }

// "%2B33" is "+33" and "%20" a blank: decoded first, so that an encoded character is judged for
// what it stands for rather than for its digits. A number that was typed but holds no digit at all
// ("tel:abc") is no number: nothing is kept of it and the link is refused rather than opened empty.
// An empty number ("sms:", "sms:?body=...") stays allowed: the handler then asks for the recipient.
std::optional<std::string> phone_number_only(std::string_view part) {
    std::string kept;
    bool has_digit = false;
    for (const char c : json::percent_decode(part)) {
        const bool digit = c >= '0' && c <= '9';
        has_digit = has_digit || digit;
        if (c == '+' || digit) kept.push_back(c);
    }
    if (!part.empty() && !has_digit) return std::nullopt;
    return kept;
}

// The page encodes the message as a URI component, which holds no raw "?": the last "?" is
// therefore where the message begins, and whatever precedes it, however it was typed, is the number.
Link with_clean_leading_number(std::string_view prefix, std::string_view rest) {
    const std::size_t query = rest.rfind('?');
    const auto number = phone_number_only(rest.substr(0, query));
    if (!number) return invalid_link();
    const std::string_view tail = query == std::string_view::npos ? std::string_view() : rest.substr(query);
    return std::string(prefix) + *number + std::string(tail);
}

// The send form carries the number as its "phone" parameter; every other parameter is unchanged.
Link with_clean_phone_parameter(std::string_view prefix, std::string_view rest) {
    const std::size_t query = rest.find('?');
    if (query == std::string_view::npos) return std::string(prefix) + std::string(rest);
    const std::size_t fragment = rest.find('#', query);
    const std::string_view parameters =
        rest.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos : fragment - query - 1);
    std::string cleaned = std::string(prefix) + std::string(rest.substr(0, query + 1));
    std::size_t start = 0;
    while (true) {
        const std::size_t end = parameters.find('&', start);
        const std::string_view pair = parameters.substr(start, end == std::string_view::npos ? end : end - start);
        if (pair.starts_with("phone=")) {
            const auto number = phone_number_only(pair.substr(6));
            if (!number) return invalid_link();
            cleaned += "phone=" + *number;
        } else {
            cleaned += pair;
        }
        if (end == std::string_view::npos) break;
        cleaned += '&';
        start = end + 1;
    }
    if (fragment != std::string_view::npos) cleaned += rest.substr(fragment);
    return cleaned;
}

}  // namespace

std::expected<std::string, std::string> prepare_message_link(std::string_view url) {
    const auto prefix = accepted_prefix_of(url);
    if (!prefix) return std::unexpected(std::string(kLinkNotAllowedMessage));
    if (holds_refused_character(url)) return invalid_link();
    const std::string_view rest = url.substr(prefix->size());
    if (*prefix == kWhatsappSendPrefix) return with_clean_phone_parameter(*prefix, rest);
    return with_clean_leading_number(*prefix, rest);
}

std::expected<void, std::string> open_link_with_system_handler(std::string_view link) {
    return platform::open_with_default_handler(link);
}

std::expected<void, std::string> open_message_link(std::string_view url) {
    auto link = ZV_TRY(prepare_message_link(url));
    auto opened =
        runtime::spawn_blocking([link = std::move(link)] { return open_link_with_system_handler(link); }).join();
    if (!opened) return std::unexpected(opened.error().message());
    return std::move(*opened);
}

}  // namespace zv::commands

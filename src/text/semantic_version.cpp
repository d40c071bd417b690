/*
 * Parses and orders semantic versions. Parsing takes the build from the first '+', then the
 * pre-release from the first '-' before it, and splits the rest at its first two dots into three
 * numbers. Comparison orders the three numbers as a tuple and puts each release after its
 * pre-releases. It then compares pre-release and build identifiers dot by dot.
 */
#include "text/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace zv::text {
namespace {

std::optional<std::uint64_t> parse_version_number(std::string_view digits) {
    // A lone zero passes but "07" does not; from_chars then refuses a sign or any other non-digit
    // through the end check, and a value past 2^64 − 1 through its error.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool all_digits(std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
}

// Dot-separated identifiers of ASCII letters, digits and hyphens; numeric ones of a pre-release
// take no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    // The `<=` lets a trailing dot yield one more, empty part, which is refused; after the last
    // part start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, dot - start);
        if (part.empty()) {
            return false;
        }
        const bool allowed = std::ranges::all_of(part, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        });
        // The leading-zero rule holds only for all-digit parts of a pre-release: "01" fails there,
        // while "0a" and a build's "01" pass.
        if (!allowed || (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part.front() == '0')) {
            return false;
        }
        start = dot + 1;
    }
    return true;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) {
        // Without leading zeros, the longer number is the greater.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a <=> b;
    }
    if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    // Words compare by their ASCII bytes, so "Beta" sorts before "alpha".
    return a <=> b;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        const std::size_t a_dot = std::min(a.find('.'), a.size());
        const std::size_t b_dot = std::min(b.find('.'), b.size());
        if (const auto order = compare_identifier(a.substr(0, a_dot), b.substr(0, b_dot)); order != 0) return order;
        // Clamping keeps substr in range when no dot is left, which empties the text.
        a = a.substr(std::min(a_dot + 1, a.size()));
        b = b.substr(std::min(b_dot + 1, b.size()));
    }
    // When all shared identifiers are equal, the list with more of them sorts after: "alpha" <
    // "alpha.1".
    return a.size() <=> b.size();
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The build is cut off first because its identifiers may hold hyphens: in "1.0.0+b-2" no
    // pre-release is found.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) {
            return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    // Hyphens after the first stay inside the pre-release: "1.0.0-rc-1" gives "rc-1".
    if (const auto hyphen = text.find('-'); hyphen != std::string_view::npos) {
        version.pre_release = std::string(text.substr(hyphen + 1));
        if (!valid_identifiers(version.pre_release, true)) {
            return std::nullopt;
        }
        text = text.substr(0, hyphen);
    }
    const auto first_dot = text.find('.');
    const auto second_dot = first_dot == std::string_view::npos ? first_dot : text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = parse_version_number(text.substr(0, first_dot));
    const auto minor = parse_version_number(text.substr(first_dot + 1, second_dot - first_dot - 1));
    const auto patch = parse_version_number(text.substr(second_dot + 1));
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (const auto order = compare_identifiers(a.pre_release, b.pre_release); order != 0) return order;
    // Versions that differ only in their build still compare unequal here.
    return compare_identifiers(a.build, b.build);
}

}  // namespace zv::text

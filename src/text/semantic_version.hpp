#pragma once

// Semantic versions as the program's identity and the update server write them.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::text {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // empty when none
    std::string build;        // empty when none
};

// "MAJOR.MINOR.PATCH", optionally "-PRE" and "+BUILD", without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The order of versions: major, minor and patch numbers; then a pre-release comes before its
// release, and pre-release identifiers compare one by one (numbers by value and before words);
// then the build identifiers, the same way, none coming first.
std::strong_ordering compare_semantic_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace zv::text

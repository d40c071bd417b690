#pragma once

// The results of the before/after tools: the pairing of two folders by file name and the summary of
// an export of their composites.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"
#include "records/tool_results.hpp"

namespace zv::records {

inline constexpr std::string_view kPairMatched = "matched";
inline constexpr std::string_view kPairMissingAfter = "missing_after";
inline constexpr std::string_view kPairMissingBefore = "missing_before";

// One stem of either folder; a side without a picture of that stem is null.
struct BeforeAfterPair {
    std::string stem;  // the file name without its last extension, ASCII letters lower-cased
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::string status;  // pair_matched, pair_missing_after or pair_missing_before

    friend bool operator==(const BeforeAfterPair&, const BeforeAfterPair&) = default;

    static constexpr std::string_view json_name = "BeforeAfterPair";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&BeforeAfterPair::stem>("stem"), json::field<&BeforeAfterPair::before>("before"),
                        json::field<&BeforeAfterPair::after>("after"), json::field<&BeforeAfterPair::status>("status"));
};

struct BeforeAfterMatch {
    std::uint64_t matched = 0;
    std::uint64_t unmatched = 0;
    std::vector<BeforeAfterPair> pairs;  // ascending byte order of the stem

    friend bool operator==(const BeforeAfterMatch&, const BeforeAfterMatch&) = default;

    static constexpr std::string_view json_name = "BeforeAfterMatch";
    static constexpr auto json_fields = std::make_tuple(json::field<&BeforeAfterMatch::matched>("matched"),
                                                        json::field<&BeforeAfterMatch::unmatched>("unmatched"),
                                                        json::field<&BeforeAfterMatch::pairs>("pairs"));
};

// `failed` counts the matched pairs without a composite; `errors` holds one issue per such pair.
struct BeforeAfterExportSummary {
    std::string dest_dir;
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    std::vector<ExportIssue> errors;

    friend bool operator==(const BeforeAfterExportSummary&, const BeforeAfterExportSummary&) = default;

    static constexpr std::string_view json_name = "BeforeAfterExportSummary";
    static constexpr auto json_fields = std::make_tuple(json::field<&BeforeAfterExportSummary::dest_dir>("destDir"),
                                                        json::field<&BeforeAfterExportSummary::done>("done"),
                                                        json::field<&BeforeAfterExportSummary::failed>("failed"),
                                                        json::field<&BeforeAfterExportSummary::errors>("errors"));
};

}  // namespace zv::records

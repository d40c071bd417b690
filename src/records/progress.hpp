#pragma once

// The payload of every progress event of the long commands. Before item i (from 0) of n a tool
// sends {done: i, total: n, currentName: the item's name}; after the last one {n, n, ""}.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/field.hpp"

namespace zv::records {

struct ProgressPayload {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string current_name;

    friend bool operator==(const ProgressPayload&, const ProgressPayload&) = default;

    static constexpr std::string_view json_name = "ProgressPayload";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&ProgressPayload::done>("done"), json::field<&ProgressPayload::total>("total"),
                        json::field<&ProgressPayload::current_name>("currentName"));
};

// The compact text that every listener receives and that an operation may store as its progress.
std::string serialize_progress_payload(const ProgressPayload& payload);

// Where a worker tells how far it is; none is a valid listener.
using ProgressListener = std::function<void(const ProgressPayload&)>;

// Tells the listener, if any, how far the work is. A listener that fails changes nothing in the work.
void report_progress(const ProgressListener& listener, std::uint64_t done, std::uint64_t total,
                     std::string current_name) noexcept;

inline constexpr std::string_view kBackupProgressEvent = "backup://progress";
inline constexpr std::string_view kSortProgressEvent = "sort://progress";
inline constexpr std::string_view kOptimizeProgressEvent = "optimize://progress";
inline constexpr std::string_view kBeforeAfterProgressEvent = "beforeafter://progress";
inline constexpr std::string_view kRawProgressEvent = "raw://progress";
inline constexpr std::string_view kPortfolioProgressEvent = "portfolio://progress";
inline constexpr std::string_view kBrandProgressEvent = "brand://progress";
inline constexpr std::string_view kAlbumProgressEvent = "album://progress";
inline constexpr std::string_view kReportProgressEvent = "report://progress";

// The nine names on which a running operation's progress is listened to.
inline constexpr std::array<std::string_view, 9> kProgressEventNames{
    kBackupProgressEvent,    kSortProgressEvent,  kOptimizeProgressEvent, kBeforeAfterProgressEvent, kRawProgressEvent,
    kPortfolioProgressEvent, kBrandProgressEvent, kAlbumProgressEvent,    kReportProgressEvent};

}  // namespace zv::records

#pragma once

// The payload of every progress event of the long commands. Before item i (from 0) of n a tool
// sends {done: i, total: n, currentName: the item's name}; after the last one {n, n, ""}.

#include <array>
#include <cstdint>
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

inline constexpr std::string_view backup_progress_event = "backup://progress";
inline constexpr std::string_view sort_progress_event = "sort://progress";
inline constexpr std::string_view optimize_progress_event = "optimize://progress";
inline constexpr std::string_view before_after_progress_event = "beforeafter://progress";
inline constexpr std::string_view raw_progress_event = "raw://progress";
inline constexpr std::string_view portfolio_progress_event = "portfolio://progress";
inline constexpr std::string_view brand_progress_event = "brand://progress";
inline constexpr std::string_view album_progress_event = "album://progress";
inline constexpr std::string_view report_progress_event = "report://progress";

// The nine names on which a running operation's progress is listened to.
inline constexpr std::array<std::string_view, 9> progress_event_names{
    backup_progress_event,       sort_progress_event,  optimize_progress_event,
    before_after_progress_event, raw_progress_event,   portfolio_progress_event,
    brand_progress_event,        album_progress_event, report_progress_event};

}  // namespace zv::records

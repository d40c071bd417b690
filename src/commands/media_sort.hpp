#pragma once

// The media sort as the front end reaches it: `plan_media_sort` simulates and registers a plan for
// the project of its operation; `apply_media_sort` takes that plan once, checks that it still
// belongs to the project of its own operation, carries it out with "sort://progress" events and a
// journal attached to the operation, and records the run on the operation.

#include "commands/long_command_runner.hpp"
#include "core/media_sort.hpp"
#include "db/operations.hpp"

#include <string>
#include <string_view>

namespace zv::commands {

inline constexpr std::string_view kSortModuleName = "wedding_media_sorter";
inline constexpr std::string_view kUnknownSortMode = "Mode inconnu";
inline constexpr std::string_view kSortProjectChanged =
    "Le projet a changé depuis la simulation ; simulez à nouveau dans le projet voulu";

// The summary stored on the operation: compact JSON, keys in alphabetical order.
std::string sort_summary_json(const core::SortPlan& plan, const core::SortReport& report);

// The body of `plan_media_sort`: "Simulation impossible : {}" on any failure of the simulation or
// the registration; the registered plan otherwise. Nothing is written to the catalogue.
LongOutcome<core::SortPlan> plan_media_sort(LongCommandCall& call, const std::string& source, const std::string& dest);

// The body of `apply_media_sort`: a mode other than "copy" or "move" is refused before the plan is
// taken, so the plan stays registered; from the take on, the plan is consumed whatever happens.
LongOutcome<core::SortReport> apply_media_sort(LongCommandCall& call, const std::string& plan_id,
                                               const std::string& mode);

}  // namespace zv::commands

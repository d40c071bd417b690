#pragma once

// The media sort: the files of a source folder (mixed rushes of a wedding day) put into the eight
// sort folders of a destination. A simulation decides each file's folder and a free name and
// records each file's SHA-256 without touching anything; the plan waits in a process-wide registry
// until one execution takes it, copies or moves exactly those files, refuses any that changed,
// never overwrites, and journals every step before and after it is made.

#include "json/field.hpp"
#include "json/value.hpp"
#include "platform/io_error.hpp"
#include "records/progress.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::core {

inline constexpr std::string_view kSortSessionsFolder = ".zvkd-operations";
inline constexpr std::string_view kNamelessFile = "sans_nom";
inline constexpr std::size_t kMaxSortPlans = 32;
inline constexpr std::chrono::seconds kSortPlanLifetime{900};
inline constexpr std::uint32_t kMaxNumberedVariants = 99'999;

inline constexpr std::string_view kTooManySortPlans = "Trop de simulations en attente ; attendre leur expiration";
inline constexpr std::string_view kSortPlanMissing = "Simulation absente ou déjà exécutée ; simulez à nouveau";
inline constexpr std::string_view kSortPlanExpired = "Simulation expirée ; simulez à nouveau";

// One file of a plan; its target is the destination root, then `category`, then `target_name`.
struct SortAction {
    std::string source;  // the file's full path as text, bad sequences as U+FFFD
    std::string category;
    std::string target_name;
    bool renamed = false;  // target_name is a numbered variant of the file's own name
    std::string checksum;  // at simulation time

    friend bool operator==(const SortAction&, const SortAction&) = default;

    static constexpr std::string_view json_name = "SortAction";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&SortAction::source>("source"), json::field<&SortAction::category>("category"),
                        json::field<&SortAction::target_name>("targetName"),
                        json::field<&SortAction::renamed>("renamed"), json::field<&SortAction::checksum>("checksum"));
};

struct SortPlan {
    std::string plan_id;
    std::string source_root;
    std::string dest_root;
    std::uint64_t total = 0;
    std::map<std::string, std::uint64_t> by_category;  // sort folder to number of files, only those used
    std::vector<SortAction> actions;                   // in the walk's order

    friend bool operator==(const SortPlan&, const SortPlan&) = default;

    static constexpr std::string_view json_name = "SortPlan";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&SortPlan::plan_id>("planId"), json::field<&SortPlan::source_root>("sourceRoot"),
                        json::field<&SortPlan::dest_root>("destRoot"), json::field<&SortPlan::total>("total"),
                        json::field<&SortPlan::by_category>("byCategory"), json::field<&SortPlan::actions>("actions"));
};

struct SortReportItem {
    std::string source;
    std::string target;
    bool ok = false;
    std::optional<std::string> error;

    friend bool operator==(const SortReportItem&, const SortReportItem&) = default;

    static constexpr std::string_view json_name = "SortReportItem";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&SortReportItem::source>("source"), json::field<&SortReportItem::target>("target"),
                        json::field<&SortReportItem::ok>("ok"), json::field<&SortReportItem::error>("error"));
};

struct SortReport {
    std::string mode;  // "move" or "copy"
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
    std::vector<SortReportItem> results;  // one per action, in the plan's order
    std::string journal_path;

    friend bool operator==(const SortReport&, const SortReport&) = default;

    static constexpr std::string_view json_name = "SortReport";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&SortReport::mode>("mode"), json::field<&SortReport::total>("total"),
        json::field<&SortReport::done>("done"), json::field<&SortReport::failed>("failed"),
        json::field<&SortReport::results>("results"), json::field<&SortReport::journal_path>("journalPath"));
};

// The simulation: reads the source tree and every file's content, looks names up in the
// destination, writes nothing. Fails with the path guard's text for a destination equal to,
// inside or around the source, with the strict walk's text, or with the text of a file that
// cannot be hashed; there is no partial plan.
std::expected<SortPlan, std::string> build_sort_plan(const std::filesystem::path& source,
                                                     const std::filesystem::path& dest);

// A plan taken out of the registry, with the project of the operation that simulated it.
struct TakenSortPlan {
    SortPlan plan;
    std::optional<std::string> project_id;
};

// Plans between their simulation and their one execution, in memory only. Expiry is an elapsed
// time compared at registration and at take; there is no timer.
class SortPlanRegistry {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SortPlanRegistry(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // The registry of the process, made empty on first use.
    static SortPlanRegistry& process_wide();

    // Drops the expired plans, then refuses a 33rd; the oldest waiting plan is never dropped early.
    std::expected<SortPlan, std::string> register_plan(SortPlan plan, std::optional<std::string> project_id);
    // Removes the plan whatever its age, so that it can never run twice; an expired one is refused.
    std::expected<TakenSortPlan, std::string> take(std::string_view plan_id);

private:
    struct Entry {
        SortPlan plan;
        std::chrono::steady_clock::time_point registered;
        std::optional<std::string> project_id;
    };
    bool expired(const Entry& entry, std::chrono::steady_clock::time_point now) const;

    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

// Receives the progress of an execution on its thread: {i, n, targetName} before action i, then
// {n, n, ""} once at the end.
using SortProgress = records::ProgressListener;

// Ties the run's journal to the running operation before any file is touched; its refusal ends the
// run. Empty: nothing to attach to (a run outside any operation), which is refused too.
using JournalAttachment = std::function<platform::IoResult<void>(const std::filesystem::path& journal)>;

inline constexpr std::string_view kJournalNotAttached =
    "Journal non rattaché à une opération active : aucun déplacement autorisé";

// The execution of a plan taken from the registry: one session journal under the destination's
// ".zvkd-operations", attached before the first file; each file copied or moved under its planned
// name if it still has its planned checksum and the name is still free. A failing file is
// reported and the run goes on. Fails as a whole only before the first file.
std::expected<SortReport, std::string> execute_sort_plan(const SortPlan& plan, bool move,
                                                         const JournalAttachment& attach,
                                                         const SortProgress& progress = {});

}  // namespace zv::core

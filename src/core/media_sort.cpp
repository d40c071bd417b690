#include "core/media_sort.hpp"

#include "core/checksum.hpp"
#include "core/file_ops.hpp"
#include "core/folder_walk.hpp"
#include "core/journal.hpp"
#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "platform/path_text.hpp"
#include "runtime/uuid.hpp"
#include "text/failure.hpp"
#include "text/letter_case.hpp"
#include "text/utf8.hpp"

#include <array>
#include <set>
#include <utility>

namespace zv::core {

namespace {

// ---- the simulation ---------------------------------------------------------------------------

// The n-th numbered variant of a sort target: "stem_n" then everything from the last dot, so that
// a hidden-style name keeps its whole name as suffix (".nomedia" gives "_1.nomedia").
std::string sort_variant_name(std::string_view name, std::uint32_t n) {
    const auto dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    const std::string_view suffix = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    std::string variant(stem);
    variant += '_';
    variant += std::to_string(n);
    variant += suffix;
    return variant;
}

// Whether a target name is taken on disk: something stands there, a link only when what it leads
// to exists. An error reading it (absent, refused, a dangling link) counts as free. The entry is
// looked at through the pinned folders of the destination, so that a deep one is looked at too.
bool stands_on_disk(const std::filesystem::path& candidate) {
    const auto look = look_at_entry(candidate, LinkAtEnd::followed);
    return look && look->has_value();
}

// The names already given in this plan, and those the destination holds; the destination is only
// looked at, never created or opened.
class TargetNames {
public:
    // Takes the first free name among the name and its numbered variants; gives it and whether it
    // is a variant. When every variant is taken the file keeps its own name, reserving nothing: the
    // execution then refuses it, since an existing target is never overwritten.
    std::pair<std::string, bool> reserve(const std::filesystem::path& folder, const std::string& name) {
        if (try_reserve(folder / name)) {
            return {name, false};
        }
        for (std::uint32_t n = 1; n <= kMaxNumberedVariants; ++n) {
            std::string variant = sort_variant_name(name, n);
            if (try_reserve(folder / variant)) {
                return {std::move(variant), true};
            }
        }
        return {name, false};
    }

private:
    bool try_reserve(const std::filesystem::path& candidate) {
        if (stands_on_disk(candidate)) {
            return false;
        }
        // Two names that differ only in letter case, in any script, must never get the same
        // target: on the studio's Windows drives they are the same file.
        return planned_.insert(text::upper_case(platform::display_path(candidate))).second;
    }

    std::set<std::string> planned_;
};

std::string file_name_of(const std::filesystem::path& file) {
    const auto name = file.filename();
    return name.empty() ? std::string(kNamelessFile) : platform::display_path(name);
}

std::expected<SortAction, std::string> plan_one_file(const std::filesystem::path& file,
                                                     const std::filesystem::path& dest, TargetNames& names) {
    const std::string source = platform::display_path(file);
    const std::string name = file_name_of(file);
    const std::string category(choose_sort_folder(source, file_extension(name)));
    auto [target_name, renamed] = names.reserve(dest / category, name);
    auto checksum = ZV_TRY(sha256_regular_file(file));
    return SortAction{source, category, std::move(target_name), renamed, std::move(checksum)};
}

// ---- the execution ----------------------------------------------------------------------------

// The pinned roots and the open journal of one execution; released together, journal first.
struct SortSession {
    DirectoryChain source_root;
    OutputRoot dest_root;
    MoveJournal journal;
};

std::expected<SortSession, std::string> open_sort_session(const SortPlan& plan, const JournalAttachment& attach) {
    const std::filesystem::path source(plan.source_root);
    const std::filesystem::path dest(plan.dest_root);
    ZV_TRY(refuse_dest_equals_source(source, dest));
    auto source_root = ZV_TRY(open_directory_chain(source));
    auto dest_root = ZV_TRY(OutputRoot::pin(dest, true));
    // Once both exist and are held, a link or a nesting that the first look could not see shows.
    ZV_TRY(refuse_dest_equals_source(source, dest));
    const std::string session_id = runtime::new_uuid();
    auto journal = ZV_TRY(open_move_journal(dest_root, dest / kSortSessionsFolder / session_id, session_id));
    if (!attach) {
        return text::fail(kJournalNotAttached);
    }
    ZV_TRY(attach(journal.path()));
    return SortSession{std::move(source_root), std::move(dest_root), std::move(journal)};
}

platform::IoResult<void> copy_journalled(const SortAction& action, const std::filesystem::path& source,
                                         const OutputRoot& dest_root, const std::filesystem::path& target,
                                         MoveJournal& journal) {
    ZV_TRY(append_journal_event(journal, kJournalIntent, source, target, action.checksum));
    auto copy = ZV_TRY(copy_file_if_unchanged(source, dest_root, target, action.checksum));
    return append_journal_event(journal, kJournalCopiedSourceRetained, source, target, copy.checksum);
}

std::optional<std::string> sort_one_file(const SortPlan& plan, const SortAction& action,
                                         const std::filesystem::path& target, bool move, SortSession& session) {
    const std::filesystem::path source(action.source);
    const std::array sources{source};
    if (auto inside = refuse_paths_outside_root(plan.source_root, sources); !inside) {
        return std::move(inside.error());
    }
    const std::array targets{target};
    if (auto inside = refuse_paths_outside_root(plan.dest_root, targets); !inside) {
        return std::move(inside.error());
    }
    // A category folder bound or mounted inside the destination lies inside it by its path only,
    // and may lead back into the source: refused before the journal announces anything.
    if (auto on_root_mount = session.dest_root.refuse_mount_below(target.parent_path()); !on_root_mount) {
        return platform::error_text(on_root_mount.error());
    }
    auto done = move ? move_file_verified(source, session.dest_root, target, session.journal, action.checksum)
                     : copy_journalled(action, source, session.dest_root, target, session.journal);
    if (!done) {
        return platform::error_text(done.error());
    }
    return std::nullopt;
}

}  // namespace

std::expected<SortPlan, std::string> build_sort_plan(const std::filesystem::path& source,
                                                     const std::filesystem::path& dest) {
    ZV_TRY(refuse_dest_equals_source(source, dest));
    auto files = ZV_TRY(inventory_folder_strict(source));
    SortPlan plan;
    TargetNames names;
    for (const auto& file : files) {
        auto action = ZV_TRY(plan_one_file(file, dest, names));
        ++plan.by_category[action.category];
        plan.actions.push_back(std::move(action));
    }
    plan.plan_id = runtime::new_uuid();
    plan.source_root = platform::display_path(source);
    plan.dest_root = platform::display_path(dest);
    plan.total = plan.actions.size();
    return plan;
}

SortPlanRegistry::SortPlanRegistry(Clock clock) : clock_(std::move(clock)) {}

SortPlanRegistry& SortPlanRegistry::process_wide() {
    static SortPlanRegistry registry;
    return registry;
}

bool SortPlanRegistry::expired(const Entry& entry, std::chrono::steady_clock::time_point now) const {
    return std::chrono::duration_cast<std::chrono::seconds>(now - entry.registered) >= kSortPlanLifetime;
}

std::expected<SortPlan, std::string> SortPlanRegistry::register_plan(SortPlan plan,
                                                                     std::optional<std::string> project_id) {
    const std::scoped_lock lock(mutex_);
    const auto now = clock_();
    std::erase_if(entries_, [&](const auto& item) { return expired(item.second, now); });
    if (entries_.size() >= kMaxSortPlans) {
        return text::fail(kTooManySortPlans);
    }
    std::string id = plan.plan_id;
    entries_.insert_or_assign(std::move(id), Entry{plan, now, std::move(project_id)});
    return plan;
}

std::expected<TakenSortPlan, std::string> SortPlanRegistry::take(std::string_view plan_id) {
    const std::scoped_lock lock(mutex_);
    const auto found = entries_.find(plan_id);
    if (found == entries_.end()) {
        return text::fail(kSortPlanMissing);
    }
    Entry entry = std::move(found->second);
    entries_.erase(found);
    if (expired(entry, clock_())) {
        return text::fail(kSortPlanExpired);
    }
    return TakenSortPlan{std::move(entry.plan), std::move(entry.project_id)};
}

std::expected<SortReport, std::string> execute_sort_plan(const SortPlan& plan, bool move,
                                                         const JournalAttachment& attach,
                                                         const SortProgress& progress) {
    auto session = ZV_TRY(open_sort_session(plan, attach));
    SortReport report{.mode = move ? "move" : "copy", .total = plan.total, .results = {}, .journal_path = {}};
    const std::filesystem::path dest(plan.dest_root);
    for (std::size_t i = 0; i < plan.actions.size(); ++i) {
        const SortAction& action = plan.actions[i];
        records::report_progress(progress, i, plan.total, action.target_name);
        const auto target = dest / action.category / action.target_name;
        auto error = sort_one_file(plan, action, target, move, session);
        report.done += error ? 0U : 1U;
        report.results.push_back(
            SortReportItem{action.source, platform::display_path(target), !error, std::move(error)});
    }
    records::report_progress(progress, plan.total, plan.total, "");
    report.failed = report.total - report.done;
    report.journal_path = platform::display_path(session.journal.path());
    return report;
}

}  // namespace zv::core

// The folder walk on a tree that is only depth: one photo at the bottom of a chain of folders, as a
// card copied folder into folder by mistake carries. Each folder is reached through its parent, so
// the time per level stays flat as the chain grows. Then the card backup of such a chain into a new
// destination, which creates every folder of the chain and flushes each new entry: its time per
// level stays flat too. Prints figures; never fails.
//
//   ZV_BENCH_WALK_DEPTHS  the deepest chain, in levels (default 8000; also walked: 1/8, 1/4, 1/2 of it)
//   ZV_BENCH_BACKUP_DEPTH the deepest chain backed up (default 1000; also 1/4, 1/2 of it): a held
//                         chain keeps two descriptors a level, so mind the limit of open files
//   ZV_BENCH_DIR          folder of the chains (default the system's temporary folder)
//   ZV_BENCH_ROUNDS       runs of each, the best is kept (default 3)

#include "core/backup.hpp"
#include "core/folder_walk.hpp"
#include "support/bench_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace zv::bench;

constexpr int kNameWidth = 28;

// One descriptor at a time: the path text of the bottom passes what the system resolves at once.
bool make_chain(const std::filesystem::path& root, std::uint64_t depth) {
    int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::uint64_t level = 0; folder >= 0 && level < depth; ++level) {
        const int next = mkdirat(folder, "dossier", 0755) == 0
                             ? openat(folder, "dossier", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                             : -1;
        close(folder);
        folder = next;
    }
    if (folder < 0) {
        return false;
    }
    const int photo = openat(folder, "photo.jpg", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    close(folder);
    return photo >= 0 && close(photo) == 0;
}

void bench_walks(std::uint64_t deepest, int rounds);
void bench_backups(std::uint64_t deepest, int rounds);

}  // namespace

int main() {
    const int rounds = env_rounds(3);
    bench_walks(env_number("ZV_BENCH_WALK_DEPTHS", 8000), rounds);
    bench_backups(env_number("ZV_BENCH_BACKUP_DEPTH", 1000), rounds);
    return 0;
}

namespace {

void bench_walks(std::uint64_t deepest, int rounds) {
    std::printf("folder walk of a chain of folders, best of %d\n", rounds);
    for (const std::uint64_t depth : {deepest / 8, deepest / 4, deepest / 2, deepest}) {
        const auto root = bench_folder() / formatted("zv-walk-bench-%llu", static_cast<unsigned long long>(depth));
        run_program({"rm", "-rf", root.string()});
        std::filesystem::create_directories(root);
        std::optional<double> seconds;
        if (make_chain(root, depth)) {
            seconds = best_seconds(
                rounds, [] {},
                [&] {
                    const auto inventory = zv::core::inventory_folder(root);
                    return inventory && inventory->files.size() == 1 && inventory->issues.empty();
                });
        }
        const std::string name = formatted("%llu levels", static_cast<unsigned long long>(depth));
        print_row(name.c_str(), kNameWidth, seconds, [depth](double s) {
            return formatted("  %8.2f µs per level", s * 1e6 / static_cast<double>(depth));
        });
        run_program({"rm", "-rf", root.string()});
    }
}

// The card is the chain; each round backs it up into a destination that does not exist yet.
void bench_backups(std::uint64_t deepest, int rounds) {
    std::printf("card backup of a chain of folders into a new destination, best of %d\n", rounds);
    for (const std::uint64_t depth : {deepest / 4, deepest / 2, deepest}) {
        const auto base =
            bench_folder() / formatted("zv-deep-backup-bench-%llu", static_cast<unsigned long long>(depth));
        const auto card = base / "carte";
        const auto destination = base / "copie";
        run_program({"rm", "-rf", base.string()});
        std::filesystem::create_directories(card);
        std::optional<double> seconds;
        if (make_chain(card, depth)) {
            const std::vector<std::filesystem::path> destinations{destination};
            seconds = best_seconds(
                rounds,
                [&] {
                    run_program({"rm", "-rf", destination.string()});
                },
                [&] {
                    const auto summary = zv::core::run_backup_copy(card, destinations);
                    return summary && summary->safe == 1 && summary->failed == 0;
                });
        }
        const std::string name = formatted("%llu levels", static_cast<unsigned long long>(depth));
        print_row(name.c_str(), kNameWidth, seconds, [depth](double s) {
            return formatted("  %8.2f µs per level", s * 1e6 / static_cast<double>(depth));
        });
        run_program({"rm", "-rf", base.string()});
    }
}

}  // namespace

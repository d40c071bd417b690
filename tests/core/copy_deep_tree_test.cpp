// The copy side over folders far deeper than the system resolves as one path text: the card backup
// creating a deep destination, and many verified copies into a destination pinned once. Every file
// arrives whole, every new folder's entry is flushed, and nothing temporary is left behind.

#include "core/backup.hpp"
#include "core/folder_walk.hpp"
#include "core/folder_walk_deep_tree.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace zv::core {
namespace {

namespace fs = std::filesystem;
using namespace zv::test;

// A file's bytes, reached one held folder at a time below base.
std::string read_deep(const fs::path& base, const fs::path& relative) {
    // Each folder is opened relative to the previous descriptor, so no long path text is ever
    // resolved at once.
    platform::Fd folder = open_folder_fd(AT_FDCWD, base.string());
    const std::vector<fs::path> parts(relative.begin(), relative.end());
    // A failed open leaves an invalid descriptor, which ends the walk; the file open then fails
    // and an empty string is returned.
    for (std::size_t i = 0; i + 1 < parts.size() && folder.valid(); ++i) {
        folder = open_folder_fd(folder.get(), parts[i].string());
    }
    const platform::Fd file(openat(folder.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::string bytes;
    char block[4096];
    // Reads until end of file (0) or an error (-1).
    for (ssize_t got = 0; file.valid() && (got = read(file.get(), block, sizeof block)) > 0;) {
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::size_t open_descriptors() {
    // Counts entries in /proc/self/fd; the descriptor the iteration itself opens is counted
    // equally in both counts that are compared.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(DeepCopySide, ACardPhotoAThousandFoldersDeepReachesADeepNewDestination) {
    constexpr std::size_t card_depth = 1000;
    constexpr std::size_t destination_depth = 300;
    const DeepTempDir card;
    const DeepTempDir target;
    card.dir().write("top.jpg", "la photo du haut");
    {
        // Scoped so the base descriptor is closed before the backup runs.
        const platform::Fd base = card.fd();
        // Photos on the way down too: the backup climbs back to them through folders it let go.
        make_chain(base.get(), card_depth, "d", [](int folder, std::size_t level) {
            if (level % 250 == 0) {
                write_at(folder, "photo.jpg", "la photo du niveau " + std::to_string(level));
            }
        });
    }
    // The destination does not exist yet: the backup creates its 300 folders, then the card's 1,000.
    const fs::path destination = repeated(target.dir().path(), "cible", destination_depth);
    std::set<std::string> flushed;
    // Records the path of every folder whose handle is flushed, then still performs the flush.
    const ScopedFolderFlush watch([&](const platform::Handle& folder, const fs::path& path) {
        flushed.insert(path.native());
        return platform::flush_handle(folder);
    });

    const std::vector<fs::path> destinations{destination};
    const auto summary = run_backup_copy(card.dir().path(), destinations);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_TRUE(summary->issues.empty());
    EXPECT_EQ(summary->failed, 0U);
    // Five files: top.jpg plus the photos at levels 250, 500, 750 and 1000 checked below.
    ASSERT_EQ(summary->files.size(), 5U);
    for (const BackupFile& file : summary->files) {
        ASSERT_EQ(file.dests.size(), 1U) << file.rel_path;
        EXPECT_EQ(file.dests[0].status, "verified") << file.rel_path << " " << file.dests[0].error.value_or("");
    }

    const fs::path deep_photo = repeated("", "d", card_depth) / "photo.jpg";
    const fs::path below_target = repeated("", "cible", destination_depth);
    for (std::size_t level = 250; level <= card_depth; level += 250) {
        EXPECT_EQ(read_deep(target.dir().path(), below_target / repeated("", "d", level) / "photo.jpg"),
                  "la photo du niveau " + std::to_string(level));
    }
    EXPECT_EQ(read_deep(target.dir().path(), below_target / "top.jpg"), "la photo du haut");
    // Every folder made on the way had its entry flushed in the folder that holds it.
    for (fs::path folder = destination / deep_photo.parent_path(); folder != target.dir().path();
         folder = folder.parent_path()) {
        EXPECT_TRUE(flushed.contains(folder.parent_path().native())) << folder.native().size();
    }
    const auto left = inventory_folder(target.dir().path());
    ASSERT_TRUE(left.has_value());
    // Exactly the five copied files, so any leftover temporary would raise the count.
    EXPECT_EQ(left->files.size(), 5U) << "no temporary file is left behind";
}

TEST(DeepCopySide, AnExportIntoAFolderTwoThousandDeepPinsItOnce) {
    constexpr std::size_t depth = 2000;
    constexpr std::size_t photo_count = 20;
    const DeepTempDir target;
    const test::TempDir sources;
    std::vector<fs::path> photos;
    for (std::size_t i = 0; i < photo_count; ++i) {
        photos.push_back(sources.write("IMG_" + std::to_string(i) + ".JPG", "photo " + std::to_string(i)));
    }
    const fs::path destination = repeated(target.dir().path(), "dossier", depth);
    // The destination text is longer than PATH_MAX, so it can only be reached through the pinned
    // chain.
    ASSERT_GT(destination.native().size(), std::size_t{PATH_MAX});
    const auto root = OutputRoot::pin(destination, true);
    ASSERT_TRUE(root.has_value()) << platform::error_text(root.error());
    const DirectoryChain* pinned = &root->chain();

    // Descriptor count before the copies, compared after them to show none are kept per copy.
    const std::size_t descriptors = open_descriptors();
    for (const fs::path& photo : photos) {
        const auto copied = copy_file_into_folder(photo, *pinned, photo.filename().native());
        ASSERT_TRUE(copied.has_value()) << platform::error_text(copied.error());
        EXPECT_EQ(copied->size(), 64U);
    }
    EXPECT_EQ(open_descriptors(), descriptors) << "nothing stays open per copy";

    // IMG_1.JPG already exists in the folder, so this copy must be refused with already_exists.
    const auto taken = copy_file_into_folder(photos[0], *pinned, "IMG_1.JPG");
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().kind(), platform::IoErrorKind::already_exists);

    const fs::path below = repeated("", "dossier", depth);
    std::set<std::string> names;
    const platform::Fd base = target.fd();
    // Duplicated so that reassigning folder during the descent closes copies, not the target's own
    // descriptor.
    platform::Fd folder(dup(base.get()));
    for (std::size_t level = 0; level < depth; ++level) {
        folder = open_folder_fd(folder.get(), "dossier");
    }
    for (const auto& entry : entries_at(folder.get())) {
        names.insert(entry.first);
    }
    // Only the twenty photos are present, so the refused copy created nothing extra.
    EXPECT_EQ(names.size(), photo_count) << "the refused copy left no temporary file";
    // IMG_1.JPG still reads "photo 1", so the refused copy did not replace it with photo 0.
    for (std::size_t i = 0; i < photo_count; ++i) {
        EXPECT_EQ(read_deep(target.dir().path(), below / ("IMG_" + std::to_string(i) + ".JPG")),
                  "photo " + std::to_string(i));
    }
}

}  // namespace
}  // namespace zv::core

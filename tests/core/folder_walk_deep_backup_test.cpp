// The card backup over a tree whose deepest paths pass what the system resolves as one path text:
// the walk lists the photo and its size is read from the file opened through its folders, so the
// photo is never refused as changed since the precheck when it did not change. A file that the safe
// open refuses is measured through the folder that holds it, at any depth.

#include "core/backup.hpp"
#include "core/folder_walk_deep_tree.hpp"
#include "core/path_guard.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace zv::core {
namespace {

using namespace zv::test;

TEST(DeepCardBackup, ReadsTheSizeOfAPhotoWhosePathPassesTheSystemLimit) {
    constexpr std::size_t chain_depth = 700;  // 700 levels of "dossier/" pass 4,096 bytes
    const DeepTempDir card;
    const DeepTempDir destination;
    {
        const platform::Fd base = card.fd();
        make_chain(base.get(), chain_depth, "dossier", [](int folder, std::size_t level) {
            if (level == chain_depth) {
                write_at(folder, "photo.jpg", "une photo tout en bas");
            }
        });
    }
    ASSERT_GT(repeated(card.dir().path(), "dossier", chain_depth).native().size(), std::size_t{PATH_MAX});

    const std::vector<std::filesystem::path> destinations{destination.dir().path()};
    const auto summary = run_backup_copy(card.dir().path(), destinations);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_TRUE(summary->issues.empty());
    ASSERT_EQ(summary->files.size(), 1U);
    const BackupFile& file = summary->files[0];
    EXPECT_EQ(file.size_bytes, 21U);
    ASSERT_EQ(file.dests.size(), 1U);
    EXPECT_NE(file.dests[0].error.value_or(""), kSourceSizeChanged);
    // The destinations are reached through held folders too: the deep photo is copied and verified.
    EXPECT_EQ(file.dests[0].status, "verified");
    EXPECT_EQ(file.dests[0].error, std::nullopt);
}

// A card whose last file lies at the end of a chain of 100-byte folders, its path exactly `bytes`
// long, behind a shallow photo that comes first in the card's order.
struct CardWithDeepFile {
    DeepTempDir card;
    std::filesystem::path deep_file;
    platform::Fd deep_folder;  // the folder that holds it, held to swap the file for a link
};

void make_card_with_deep_file(CardWithDeepFile& made, std::size_t bytes, std::string_view content) {
    const std::string level_name(100, 'n');
    const std::size_t base = made.card.dir().path().native().size();
    const std::size_t levels = (bytes - base - 20) / (level_name.size() + 1);
    const std::size_t name_size = bytes - base - levels * (level_name.size() + 1) - 1;
    const std::string name = std::string(name_size - 4, 'p') + ".jpg";
    made.card.dir().write("a.jpg", "la première photo");
    const platform::Fd base_folder = made.card.fd();
    make_chain(base_folder.get(), levels, level_name, [&](int folder, std::size_t level) {
        if (level == levels) {
            write_at(folder, name, content);
            made.deep_folder = platform::Fd(dup(folder));
        }
    });
    made.deep_file = repeated(made.card.dir().path(), level_name, levels) / name;
    ASSERT_EQ(made.deep_file.native().size(), bytes);
}

void swap_for_link(const CardWithDeepFile& made, const std::filesystem::path& target) {
    const std::string name = made.deep_file.filename().native();
    ASSERT_EQ(unlinkat(made.deep_folder.get(), name.c_str(), 0), 0);
    ASSERT_EQ(symlinkat(target.c_str(), made.deep_folder.get(), name.c_str()), 0);
}

// Whole paths of the swapped card file: shallow, at what the system resolves as one path text, and
// far past it.
constexpr std::size_t kCardFilePathBytes[] = {200, 4096, 16000};

// A card file swapped for a link after the precheck is refused by the safe open; its size is still
// read now, the link followed, at any depth: the same size as at the precheck, so the file is
// refused as unreadable, not as changed.
TEST(DeepCardBackup, ReadsTheSizeBehindACardFileSwappedForALinkAtAnyDepth) {
    const std::string content = "la photo du fond de la carte";
    for (const std::size_t bytes : kCardFilePathBytes) {
        SCOPED_TRACE(bytes);
        CardWithDeepFile made;
        ASSERT_NO_FATAL_FAILURE(make_card_with_deep_file(made, bytes, content));
        const test::TempDir elsewhere;
        const auto target = elsewhere.write("cible.jpg", std::string(content.size(), 'c'));
        const test::TempDir destination;
        const std::vector<std::filesystem::path> destinations{destination.path()};

        const auto summary =
            run_backup_copy(made.card.dir().path(), destinations, [&](const records::ProgressPayload& payload) {
                if (payload.current_name == "a.jpg") {
                    swap_for_link(made, target);
                }
            });
        ASSERT_TRUE(summary.has_value()) << summary.error();
        ASSERT_EQ(summary->files.size(), 2U);
        const BackupFile& swapped = summary->files[1];
        EXPECT_EQ(swapped.size_bytes, content.size());
        ASSERT_EQ(swapped.dests.size(), 1U);
        EXPECT_EQ(swapped.dests[0].status, kBackupCopyFailed);
        EXPECT_EQ(swapped.dests[0].error, kSourceUnreadable);
    }
}

// The path guard's size of a file reads a link at the end through the folders that hold it too.
TEST(DeepCardBackup, ThePathGuardReadsTheSizeBehindALinkAtAnyDepth) {
    for (const std::size_t bytes : kCardFilePathBytes) {
        SCOPED_TRACE(bytes);
        CardWithDeepFile made;
        ASSERT_NO_FATAL_FAILURE(make_card_with_deep_file(made, bytes, "une photo"));
        const test::TempDir elsewhere;
        ASSERT_NO_FATAL_FAILURE(swap_for_link(made, elsewhere.write("cible.jpg", "la cible du lien")));
        EXPECT_EQ(file_size_or_zero(made.deep_file), 16U);
    }
}

}  // namespace
}  // namespace zv::core

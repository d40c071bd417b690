// The card backup over a tree whose deepest paths pass what the system resolves as one path text:
// the walk lists the photo and its size is read from the file opened through its folders, so the
// photo is never refused as changed since the precheck when it did not change.

#include "core/backup.hpp"
#include "core/folder_walk_deep_tree.hpp"

#include <gtest/gtest.h>

#include <climits>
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

}  // namespace
}  // namespace zv::core

/*
 * Tests run_backup_copy, which copies a card folder to one or two destinations, verifies each copy
 * against the source checksum, and reports statuses per file and per destination, storage checks
 * and progress events. The CardBackup fixture writes the card's files and records their contents.
 * Through ScopedVolumeFactsSource it installs FakeVolumes, so that each destination's free space,
 * file system and disk are chosen by the test. snapshot proves that the card and files left alone
 * are unchanged down to their inode, and published_files lists what sits under final names,
 * leaving out ".zvkd-…tmp" temporaries. Progress callbacks serve as hooks that change the card
 * mid-run, ScopedFolderFlush intercepts folder flushes, and killed_when stops a run by SIGKILL.
 */
#include "core/backup.hpp"

#include "core/checksum.hpp"
#include "core/core_fixtures.hpp"
#include "core/file_fixtures.hpp"
#include "core/path_guard.hpp"
#include "platform/path_text.hpp"
#include "support/killed_child.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace zv::core {
namespace {

namespace fs = std::filesystem;
using platform::VolumeFacts;

// 1 << 30 bytes. It gives the fake volumes their ample free space and the sparse clip its size of
// 4 GiB.
constexpr std::uint64_t kGiB = 1ULL << 30;
// Only the start of the FAT32 check's message, so tests compare it with starts_with.
constexpr std::string_view kFat32Refusal = "FAT32 ne prend pas en charge un fichier de 4 Gio ou plus";

// Content in which every block differs from the others, so that a misplaced block shows.
std::string card_pattern(std::size_t size, unsigned seed) {
    // The byte at index i is (i * 31 + seed * 7) % 251, so values stay in 0..250 and two seeds
    // give different files.
    constexpr std::size_t block_size = 4096;
    std::string block(block_size, '\0');
    for (std::size_t i = 0; i < block_size; ++i) {
        block[i] = static_cast<char>((i * 31 + seed * 7) % 251);
    }
    std::string content;
    content.reserve(size + block_size);
    // Each block is preceded by its decimal number, so repeated blocks still differ. For size
    // 10000: "0" and 4096 bytes reach 4097, "1" and the block reach 8194, "2" and the block reach
    // 12291, and the result is then cut to 10000.
    for (std::size_t number = 0; content.size() < size; ++number) {
        content += std::to_string(number);
        content += block;
    }
    content.resize(size);
    return content;
}

// The whole file in one read; the fixtures here reach tens of megabytes.
std::string read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The string is sized from file_size first, so that read fills it in place.
    std::string bytes(fs::file_size(file), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Pretends each destination lives on a volume of its own choosing; any other folder is an ample
// ext4 volume on disk 7.
class FakeVolumes final : public platform::VolumeFactsSource {
public:
    void set(const fs::path& folder, VolumeFacts facts) { facts_[folder] = std::move(facts); }
    // Looks up by the path exactly as given; the handle is ignored. The map compares paths as
    // text, so a destination spelt differently falls back to the default volume.
    platform::IoResult<VolumeFacts> read(const platform::Handle& /*folder*/, const fs::path& folder) const override {
        const auto found = facts_.find(folder);
        return found != facts_.end() ? found->second : VolumeFacts{1024 * kGiB, "ext4", {7}, {}};
    }

private:
    std::map<fs::path, VolumeFacts> facts_;
};

// Everything that a backup must leave as it was: each entry's kind, content, time and identity.
struct EntryState {
    // Taken from symlink_status, so a link is recorded as a link and not as its target.
    fs::file_type type{};
    std::string content;  // checksum of a file, target of a link
    // Stays at its default for links and folders; only regular files get a time.
    fs::file_time_type modified{};
    std::uint64_t inode = 0;  // Linux only: Windows compares content and time
    friend bool operator==(const EntryState&, const EntryState&) = default;
};

std::map<std::string, EntryState> snapshot(const fs::path& root) {
    std::map<std::string, EntryState> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::uint64_t inode = 0;
#if !defined(_WIN32)
        // lstat gives the inode of the link itself, not of its target.
        struct stat info {};
        lstat(entry.path().c_str(), &info);
        inode = info.st_ino;
#endif
        EntryState state{entry.symlink_status().type(), {}, fs::file_time_type{}, inode};
        // A link's content is its target text; a folder keeps an empty content and time.
        if (entry.is_symlink()) {
            state.content = fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            state.content = checksum_of(read_whole(entry.path()));
            state.modified = fs::last_write_time(entry.path());
        }
        // Keys are relative paths with "/", so a snapshot taken before a run compares directly
        // with one taken after it.
        entries[fs::relative(entry.path(), root).generic_string()] = state;
    }
    return entries;
}

// The files under their final names at a destination, by relative path; temporary files apart.
std::map<std::string, std::string> published_files(const fs::path& destination) {
    std::map<std::string, std::string> files;
    // A destination that does not exist gives an empty map, so tests can check that nothing was
    // published without creating the folder.
    if (!fs::exists(destination)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(destination)) {
        const std::string name = entry.path().filename().string();
        // A name counts as temporary only with both the ".zvkd-" prefix and the ".tmp" suffix; any
        // other file counts as published.
        const bool temporary = name.starts_with(".zvkd-") && name.ends_with(".tmp");
        if (!entry.is_directory() && !temporary) {
            // Keyed like contents_, so the result compares directly with what was put on the card.
            files[fs::relative(entry.path(), destination).generic_string()] = read_whole(entry.path());
        }
    }
    return files;
}

// A name below the card as the backup shows it: spelt here with "/", there in the system's separator.
std::string shown_name(std::string_view slashed) {
    // "DCIM/IMG.JPG" becomes "DCIM\IMG.JPG" where the separator is a backslash, and stays as it is
    // elsewhere.
    std::string name(slashed);
    std::ranges::replace(name, '/', platform::native_separator());
    return name;
}

// One status per file, in the summary's order, for the destination at that index. at() throws
// std::out_of_range if a file lacks that destination.
std::vector<std::string> statuses_at(const BackupSummary& summary, std::size_t destination) {
    std::vector<std::string> statuses;
    for (const auto& file : summary.files) {
        statuses.push_back(file.dests.at(destination).status);
    }
    return statuses;
}

// A memory card in a temporary folder, with two destinations that do not exist yet.
class CardBackup : public ::testing::Test {
protected:
    // volumes_ is declared before pretend_, so it is built before pretend_ installs it as the
    // source of volume facts.
    CardBackup() : volumes_(std::make_shared<FakeVolumes>()), pretend_(volumes_) {}

    // Records the expected content under the relative key, writes the file under "carte/" and sets
    // its modification time two hours back.
    fs::path add(std::string_view relative, std::string_view content) {
        contents_[std::string(relative)] = std::string(content);
        auto file = dir_.write("carte/" + std::string(relative), content);
        test::set_modified_seconds_ago(file, 7200);
        return file;
    }

    std::expected<BackupSummary, std::string> back_up(std::vector<fs::path> destinations) {
        // Cleared on every run, so a second back_up in one test sees only its own events.
        progress_.clear();
        return run_backup_copy(card_, destinations,
                               [this](const records::ProgressPayload& payload) { progress_.push_back(payload); });
    }
    std::expected<BackupSummary, std::string> back_up_to_both() { return back_up({first_, second_}); }

    void pretend(const fs::path& destination, VolumeFacts facts) { volumes_->set(destination, std::move(facts)); }

    test::TempDir dir_;
    const fs::path card_ = dir_ / "carte";
    // first_ lies three levels below the temporary folder and second_ two levels below it. Neither
    // exists before the run, so the backup must create the missing folders.
    const fs::path first_ = dir_ / "sauvegardes" / "disque-a" / "mariage";
    const fs::path second_ = dir_ / "sauvegardes" / "disque-b";
    std::map<std::string, std::string> contents_;  // what was put on the card, by relative path
    std::vector<records::ProgressPayload> progress_;

private:
    std::shared_ptr<FakeVolumes> volumes_;
    platform::ScopedVolumeFactsSource pretend_;
};

TEST_F(CardBackup, CopiesAndVerifiesEveryFileToBothDestinationsWithoutTouchingTheCard) {
    // The first file spans three whole file blocks and 5 bytes more, and the third is exactly one
    // block. vide.txt tests an empty copy.
    add("DCIM/100CANON/IMG_0001.CR3", card_pattern(3 * kFileBlockBytes + 5, 1));
    add("DCIM/100CANON/IMG_0002.JPG", card_pattern(70'000, 2));
    add("PRIVATE/M4ROOT/CLIP/C0001.MP4", card_pattern(kFileBlockBytes, 3));
    add("vide.txt", "");
    const auto card_before = snapshot(card_);

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_EQ(summary->total_files, 4u);
    EXPECT_TRUE(summary->inventory_complete);
    // Counts file and destination pairs: 4 files on 2 destinations give 8.
    EXPECT_EQ(summary->safe, 8u);
    EXPECT_EQ(summary->failed, 0u);
    EXPECT_EQ(summary->destinations, (std::vector<std::string>{first_.string(), second_.string()}));
    ASSERT_EQ(summary->files.size(), 4u);
    // The expected order is that of the relative paths compared as text: "DCIM" and "PRIVATE" come
    // before "vide.txt".
    const std::vector<std::string> expected_order = {"DCIM/100CANON/IMG_0001.CR3", "DCIM/100CANON/IMG_0002.JPG",
                                                     "PRIVATE/M4ROOT/CLIP/C0001.MP4", "vide.txt"};
    for (std::size_t i = 0; i < expected_order.size(); ++i) {
        const BackupFile& file = summary->files[i];
        EXPECT_EQ(file.rel_path, shown_name(expected_order[i]));
        EXPECT_EQ(file.size_bytes, contents_[expected_order[i]].size());
        EXPECT_EQ(file.source_checksum, checksum_of(contents_[expected_order[i]]));
        EXPECT_EQ(file.dests,
                  (std::vector<BackupFileDest>{{0, "verified", std::nullopt}, {1, "verified", std::nullopt}}));
    }
    // Byte for byte, and nothing else: no temporary file is left behind.
    EXPECT_EQ(published_files(first_), contents_);
    EXPECT_EQ(published_files(second_), contents_);
    // Same entries, checksums, times and inodes on the card: the backup only read it.
    EXPECT_EQ(snapshot(card_), card_before);

    // Both destinations fall on the fake default volume with disk 7, so each check warns that two
    // folders are not two independent supports.
    ASSERT_EQ(summary->storage_checks.size(), 2u);
    for (const auto& check : summary->storage_checks) {
        EXPECT_EQ(check.status, "warning") << "two folders are never called independent supports";
        EXPECT_TRUE(check.message.ends_with("deux dossiers ne constituent pas deux supports indépendants"))
            << check.message;
    }

    // Before each file, an event gives the files done so far, the total of 4 and the shown name. A
    // last event, {4, 4, ""}, closes the run.
    std::vector<records::ProgressPayload> expected_progress;
    for (std::size_t i = 0; i < expected_order.size(); ++i) {
        expected_progress.push_back({i, 4, shown_name(expected_order[i])});
    }
    expected_progress.push_back({4, 4, ""});
    EXPECT_EQ(progress_, expected_progress);
}

TEST_F(CardBackup, RefusesBadDestinationListsBeforeCreatingAnything) {
    add("IMG_0001.JPG", "photo");
    fs::create_directories(dir_ / "ailleurs");
    const fs::path linked = dir_ / "lien" / "sauvegarde";
    const fs::path nested = first_ / "sous-dossier";
    // Differs from the card only in letter case, yet it is refused as the card itself.
    const fs::path source_in_capitals = dir_ / "CARTE";
    struct Case {
        const char* name;
        std::vector<fs::path> destinations;
        std::string error;
    };
    // The first three cases share the count message: an empty list, three destinations, and a list
    // holding an empty path are all refused.
    std::vector<Case> cases = {
        {"no destination", {}, std::string(kBackupDestinationCount)},
        {"three destinations", {first_, second_, dir_ / "c"}, std::string(kBackupDestinationCount)},
        {"an empty destination", {first_, fs::path()}, std::string(kBackupDestinationCount)},
        {"a destination inside the card", {card_ / "sauvegarde"}, "BACKUP_DEST_EQUALS_SOURCE"},
        {"the card itself, spelt otherwise", {source_in_capitals}, "BACKUP_DEST_EQUALS_SOURCE"},
        {"a destination around the card", {dir_.path()}, "BACKUP_DEST_EQUALS_SOURCE"},
        {"the second inside the first", {first_, nested}, "BACKUP_DESTINATIONS_OVERLAP"},
        {"the same destination twice", {first_, first_}, "BACKUP_DESTINATIONS_OVERLAP"},
        {"the first inside the second", {nested, first_}, "BACKUP_DESTINATIONS_OVERLAP"},
    };
#if defined(_WIN32)
    std::cout << "  Windows: the cases through a link are left out: " << test::kNoLinksHere << '\n';
#else
    // "lien" points at "ailleurs", so "lien/sauvegarde" would be written outside the link's own
    // folder.
    fs::create_directory_symlink(dir_ / "ailleurs", dir_ / "lien");
    cases.push_back({"a second destination through a link", {first_, linked}, "BACKUP_DESTINATIONS_OVERLAP"});
    cases.push_back({"a destination through a link",
                     {linked},
                     "Lien, jonction ou fichier hors ligne refusé : " + (dir_ / "lien").string()});
#endif
    const auto card_before = snapshot(card_);
    for (const auto& c : cases) {
        const auto summary = back_up(c.destinations);
        ASSERT_FALSE(summary.has_value()) << c.name;
        EXPECT_EQ(summary.error(), c.error) << c.name;
        // After each refusal there is no destination folder, nothing below "ailleurs" and no
        // progress event.
        EXPECT_FALSE(fs::exists(dir_ / "sauvegardes")) << c.name;
        EXPECT_FALSE(fs::exists(dir_ / "ailleurs" / "sauvegarde")) << c.name;
        EXPECT_TRUE(progress_.empty()) << c.name;
    }
    EXPECT_EQ(snapshot(card_), card_before);
}

TEST_F(CardBackup, AnUnreadableSourceEndsTheRunBeforeAnyDestinationIsCreated) {
    // No card folder and no progress callback. The error starts with the source-reading prefix,
    // and first_ is never created.
    const auto summary = run_backup_copy(dir_ / "absente", std::vector<fs::path>{first_});
    ASSERT_FALSE(summary.has_value());
    EXPECT_TRUE(summary.error().starts_with("Lecture de la source : ")) << summary.error();
    EXPECT_FALSE(fs::exists(first_));
}

TEST_F(CardBackup, AFat32DestinationRefusesEveryFileWhenTheCardHoldsAFileOf4GiB) {
    add("DCIM/IMG_0001.JPG", "photo");
    const fs::path clip = card_ / "PRIVATE" / "CLIP0001.MXF";
    fs::create_directories(clip.parent_path());
    {
        // Sparse: the storage check only needs the size.
        std::ofstream(clip).close();
        // Opened empty and grown to 4 GiB, the clip reads as zeros, and no data blocks are written
        // where the file system keeps sparse files.
        fs::resize_file(clip, 4 * kGiB);
    }
    // Each destination gets ample space and a disk of its own, so only the file-size rule of FAT32
    // separates them.
    pretend(first_, VolumeFacts{1024 * kGiB, "FAT32", {3}, {}});
    pretend(second_, VolumeFacts{1024 * kGiB, "exFAT", {4}, {}});
    // Hashing 4 GiB of zeros would only slow the test down. What the safe open refuses, put on the
    // clip once the storage checks have seen its size, makes the worker skip its checksum: a user
    // attribute on Linux; on Windows a handle that shares the clip with nobody, taken while the file
    // before it is copied, since the clip's own open comes before its progress event there.
    bool marked = false;
#if defined(_WIN32)
    std::unique_ptr<void, decltype(&CloseHandle)> holder(nullptr, &CloseHandle);
    const std::string mark_at = shown_name("DCIM/IMG_0001.JPG");
#else
    const std::string mark_at = "PRIVATE/CLIP0001.MXF";
#endif
    const auto summary =
        run_backup_copy(card_, std::vector<fs::path>{first_, second_}, [&](const records::ProgressPayload& payload) {
            // The callback gets the name of the file about to be handled: the mark goes on the
            // clip on Linux, and on the file before it on Windows.
            if (payload.current_name == mark_at) {
#if defined(_WIN32)
                HANDLE opened = CreateFileW(clip.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                // The handle stays in holder until the test ends, so the backup cannot open the
                // clip while it runs.
                marked = opened != INVALID_HANDLE_VALUE;
                holder.reset(marked ? opened : nullptr);
#else
                // Reports whether the attribute could be set; some file systems refuse user
                // attributes.
                marked = test::set_user_xattr(clip);
#endif
            }
        });
    ASSERT_TRUE(summary.has_value()) << summary.error();
    if (!marked) {
        GTEST_LOG_(INFO) << "the clip could not be marked here: it was hashed in full";
    }

    // Storage checks are indexed like the destinations: 0 is FAT32 and 1 is exFAT.
    const StorageCheck& fat32 = summary->storage_checks.at(0);
    EXPECT_EQ(fat32.status, "blocked");
    EXPECT_TRUE(fat32.message.starts_with(kFat32Refusal)) << fat32.message;
    EXPECT_EQ(summary->storage_checks.at(1).status, "warning");
    // FAT32 refuses every file, not only the clip of 4 GiB, each with the check's message as its
    // error.
    for (const auto& file : summary->files) {
        EXPECT_EQ(file.dests.at(0).status, "copy_failed") << file.rel_path;
        EXPECT_EQ(file.dests.at(0).error, fat32.message) << file.rel_path;
    }
    EXPECT_TRUE(published_files(first_).empty()) << "a blocked destination receives no copy at all";
    EXPECT_EQ(published_files(second_), (std::map<std::string, std::string>{{"DCIM/IMG_0001.JPG", "photo"}}));
    EXPECT_EQ(statuses_at(*summary, 1)[0], "verified");
    // The two FAT32 refusals, plus the clip on exFAT when its mark made it unreadable.
    EXPECT_EQ(summary->failed, marked ? 3u : 2u);
}

TEST_F(CardBackup, AFullDestinationReceivesNothingWhileTheOtherIsServed) {
    add("DCIM/IMG_0001.JPG", card_pattern(4096, 1));
    add("DCIM/IMG_0002.JPG", card_pattern(100, 2));
    // Free space equal to the reserve alone, so any file to copy makes this destination too small.
    pretend(second_, VolumeFacts{kStorageReserveBytes, "exFAT", {4}, {}});

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    const StorageCheck& full = summary->storage_checks.at(1);
    // 4196 is the two sizes, 4096 + 100. The 42 is 1 % of that, 41.96, rounded up. The reserve is
    // added on top.
    const std::string needed = std::to_string(4196 + 42 + kStorageReserveBytes);
    EXPECT_EQ(full.status, "blocked");
    EXPECT_TRUE(full.message.starts_with("Espace insuffisant : " + needed + " octets requis")) << full.message;
    EXPECT_EQ(full.required_bytes, 4196 + 42 + kStorageReserveBytes);
    // The full destination fails both files, while the other destination still verifies both.
    EXPECT_EQ(statuses_at(*summary, 0), (std::vector<std::string>{"verified", "verified"}));
    EXPECT_EQ(statuses_at(*summary, 1), (std::vector<std::string>{"copy_failed", "copy_failed"}));
    EXPECT_EQ(summary->safe, 2u);
    EXPECT_EQ(summary->failed, 2u);
    EXPECT_EQ(published_files(first_), contents_);
    EXPECT_TRUE(published_files(second_).empty());
}

TEST_F(CardBackup, LeavesADifferentExistingFileUntouchedAndReportsIt) {
    add("DCIM/IMG_0001.JPG", "photo du mariage");
    add("DCIM/IMG_0002.JPG", "deuxième photo");
    // A different content under the same name on second_, dated a day back.
    const auto existing = dir_.write("sauvegardes/disque-b/DCIM/IMG_0001.JPG", "autre photo");
    test::set_modified_seconds_ago(existing, 86'400);
    const auto before = snapshot(second_);

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    // The differing file is reported and not replaced. It counts as failed, so summary->safe is 3:
    // two copies on first_ and the other photo on second_.
    EXPECT_EQ(summary->files.at(0).dests.at(1), (BackupFileDest{1, "exists_differs", std::nullopt}));
    EXPECT_EQ(statuses_at(*summary, 0), (std::vector<std::string>{"verified", "verified"}));
    EXPECT_EQ(summary->safe, 3u);
    EXPECT_EQ(summary->failed, 1u);
    // Same checksum, time and inode: the file was neither rewritten nor swapped for a new one.
    EXPECT_EQ(snapshot(second_).at("DCIM/IMG_0001.JPG"), before.at("DCIM/IMG_0001.JPG"));
    EXPECT_EQ(test::read_file(existing), "autre photo");
    // No temporary file is left beside the file that was kept.
    EXPECT_TRUE(test::temporary_leftovers(existing.parent_path()).empty());
}

TEST_F(CardBackup, AnIdenticalExistingFileIsAlreadyPresentAndNotCountedAsSpaceNeeded) {
    add("DCIM/IMG_0001.JPG", card_pattern(5000, 1));
    add("DCIM/IMG_0002.JPG", card_pattern(300, 2));
    const auto existing = dir_.write("sauvegardes/disque-b/DCIM/IMG_0001.JPG", contents_["DCIM/IMG_0001.JPG"]);
    const auto before = snapshot(second_);

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_EQ(summary->files.at(0).dests.at(1), (BackupFileDest{1, "already_present", std::nullopt}));
    EXPECT_EQ(summary->safe, 4u);
    // first_ needs both files, 5300 bytes plus 53 and the reserve. second_ already holds the
    // identical 5000 bytes, so it needs only 300 plus 3 and the reserve.
    EXPECT_EQ(summary->storage_checks.at(0).required_bytes, 5300 + 53 + kStorageReserveBytes);
    EXPECT_EQ(summary->storage_checks.at(1).required_bytes, 300 + 3 + kStorageReserveBytes);
    EXPECT_EQ(snapshot(second_).at("DCIM/IMG_0001.JPG"), before.at("DCIM/IMG_0001.JPG"));

    // A second run finds everything in place and copies nothing.
    const auto again = back_up_to_both();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(statuses_at(*again, 0), (std::vector<std::string>{"already_present", "already_present"}));
    EXPECT_EQ(statuses_at(*again, 1), (std::vector<std::string>{"already_present", "already_present"}));
    EXPECT_EQ(again->safe, 4u);
    EXPECT_EQ(again->storage_checks.at(0).required_bytes, 0u);
}

// The card's own file under a second name at the destination holds the same content, yet it is no
// copy: were it counted safe, the card would be wiped while it holds the only one.
TEST_F(CardBackup, TheCardsOwnFileUnderASecondNameIsNeverTakenForACopy) {
    const auto photo = add("DCIM/IMG_0001.JPG", "photo du mariage");
    add("DCIM/IMG_0002.JPG", "deuxième photo");
    const fs::path second_name = second_ / "DCIM" / "IMG_0001.JPG";
    fs::create_directories(second_name.parent_path());
    // A hard link shares the photo's inode. A copy check by content alone would pass, so the
    // destination file must be recognised as the source itself.
    fs::create_hard_link(photo, second_name);
    const BackupFileDest refused{1, "copy_failed", std::string(kTargetIsSource) + second_name.string()};

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->files.at(0).dests.at(1), refused);
    EXPECT_EQ(summary->safe, 3u);
    EXPECT_EQ(summary->failed, 1u);

    // copy_to_destination alone, with the right checksum, gives the same refusal, and the photo on
    // the card is intact.
    const auto alone = copy_to_destination(photo, checksum_of("photo du mariage"), second_, "DCIM/IMG_0001.JPG");
    EXPECT_EQ(alone.status, "copy_failed");
    EXPECT_EQ(alone.error, refused.error);
    EXPECT_EQ(test::read_file(photo), "photo du mariage");
}

TEST_F(CardBackup, LinksAndSpecialFilesOnTheCardAreReportedAndNeverCopied) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere << "; " << test::kNoFifo;
#else
    add("DCIM/IMG_0001.JPG", "photo");
    // The folder link is reported in issues as LINK_REFUSED, and inventory_complete becomes false.
    // The fifo is still listed as a file and fails at the pre-check, so neither is copied.
    fs::create_directory_symlink(dir_ / "ailleurs", card_ / "raccourci");
    test::make_fifo(card_ / "tube");

    const auto summary = back_up({first_});
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_FALSE(summary->inventory_complete);
    ASSERT_EQ(summary->issues.size(), 1u);
    EXPECT_EQ(summary->issues[0].code, "LINK_REFUSED");
    EXPECT_EQ(summary->issues[0].path, (card_ / "raccourci").string());
    ASSERT_EQ(summary->files.size(), 2u);
    EXPECT_EQ(summary->files[1].rel_path, "tube");
    EXPECT_EQ(summary->files[1].dests[0].status, "copy_failed");
    EXPECT_EQ(summary->files[1].dests[0].error, "Source illisible au précontrôle : Fichier spécial ou lien refusé");
    EXPECT_EQ(published_files(first_), (std::map<std::string, std::string>{{"DCIM/IMG_0001.JPG", "photo"}}));
#endif
}

TEST_F(CardBackup, AFileInThePlaceOfAFolderFailsOnlyTheFilesBelowIt) {
    add("DCIM/IMG_0001.JPG", "photo");
    add("MISC/notes.txt", "notes");
    // A plain file named DCIM stands where the backup needs a folder on second_.
    dir_.write("sauvegardes/disque-b/DCIM", "un fichier, pas un dossier");

    const auto summary = back_up({second_});
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_NE(summary->storage_checks.at(0).status, "blocked");
    // Only the DCIM photo fails; MISC/notes.txt is verified, no check is blocked, and the stray
    // file keeps its content.
    EXPECT_EQ(statuses_at(*summary, 0), (std::vector<std::string>{"copy_failed", "verified"}));
    EXPECT_EQ(test::read_file(second_ / "DCIM"), "un fichier, pas un dossier");
}

TEST_F(CardBackup, AFileThatGrowsAfterThePrecheckIsRefusedEverywhere) {
    const auto growing = add("DCIM/C0001.MP4", "début");
    add("DCIM/IMG_0001.JPG", "photo");
    std::map<std::string, std::string> published = {{"DCIM/IMG_0001.JPG", "photo"}};
#if defined(_WIN32)
    // A file open for reading cannot be written there, and the files of a folder are opened before
    // the first is read: the clip grows while the folder before its own is copied.
    add("AVANT/IMG_0000.JPG", "avant");
    published["AVANT/IMG_0000.JPG"] = "avant";
    const std::string grow_at = shown_name("AVANT/IMG_0000.JPG");
#else
    const std::string grow_at = "DCIM/C0001.MP4";
#endif
    const auto summary =
        run_backup_copy(card_, std::vector<fs::path>{first_, second_}, [&](const records::ProgressPayload& payload) {
            if (payload.current_name == grow_at) {
                // Appending makes the size differ from the one the pre-check read. Both
                // destinations refuse the clip with kSourceSizeChanged, while every other file is
                // published on first_.
                std::ofstream(growing, std::ios::app) << " et suite";
            }
        });
    ASSERT_TRUE(summary.has_value()) << summary.error();
    // Found by its shown name, because on Windows an extra folder, AVANT, comes before DCIM.
    const auto grown = std::ranges::find(summary->files, shown_name("DCIM/C0001.MP4"), &BackupFile::rel_path);
    ASSERT_NE(grown, summary->files.end());
    const BackupFileDest refused{0, "copy_failed", std::string(kSourceSizeChanged)};
    EXPECT_EQ(grown->dests.at(0), refused);
    EXPECT_EQ(grown->dests.at(1).error, kSourceSizeChanged);
    EXPECT_EQ(published_files(first_), published);
}

TEST_F(CardBackup, AnEmptyCardGivesAnEmptySummaryAndOneFinalEvent) {
    fs::create_directories(card_);
    // Unknown free space. With nothing to copy the check is not blocked, yet the missing folder is
    // still created.
    pretend(first_, VolumeFacts{std::nullopt, "exFAT", {4}, {}});
    const auto summary = back_up({first_});
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->total_files, 0u);
    EXPECT_EQ(summary->safe + summary->failed, 0u);
    EXPECT_EQ(summary->storage_checks.at(0).required_bytes, 0u);
    EXPECT_NE(summary->storage_checks.at(0).status, "blocked") << "nothing to copy needs no measured space";
    EXPECT_EQ(progress_, (std::vector<records::ProgressPayload>{{0, 0, ""}}));
    EXPECT_TRUE(fs::is_directory(first_)) << "missing destination folders are created";
}

TEST_F(CardBackup, CallsACopyVerifiedOnlyOnceItsFolderAndEveryFolderMadeForItWereFlushed) {
    // More folders than the backup keeps open, and a folder with more files than share one flush,
    // whose files are split by those of a sub-folder.
    add("DCIM/0001.JPG", card_pattern(3000, 1));
    // 70 files in DCIM/100CANON. DCIM's own files sort on either side of that sub-folder:
    // "0001.JPG" before it and "Z.JPG" after it.
    for (unsigned i = 0; i < 70; ++i) {
        add("DCIM/100CANON/IMG_" + std::to_string(1000 + i) + ".JPG", card_pattern(100 + i, i));
    }
    add("DCIM/Z.JPG", card_pattern(5000, 2));
    // Twelve sibling folders, each holding one clip.
    for (unsigned i = 0; i < 12; ++i) {
        add("PRIVATE/M4ROOT/CLIP" + std::to_string(i) + "/C0001.MP4", card_pattern(2000 + i, 100 + i));
    }
    struct Flush {
        fs::path folder;
        std::set<std::string> names;  // the folder's entries when it was flushed
    };
    std::vector<Flush> flushes;
    // Records the folder and the names it holds at flush time, then performs the real flush, so
    // the backup sees a true result.
    const ScopedFolderFlush watch([&](const platform::Handle& folder, const fs::path& path) {
        Flush flush{path, {}};
        for (const auto& entry : fs::directory_iterator(path)) {
            flush.names.insert(entry.path().filename().string());
        }
        flushes.push_back(std::move(flush));
        return platform::flush_handle(folder);
    });

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_EQ(summary->safe, 2 * contents_.size());
    EXPECT_EQ(summary->failed, 0u);
    EXPECT_EQ(published_files(first_), contents_);
    EXPECT_EQ(published_files(second_), contents_);
    // True when some flush of that folder happened while it already listed the name.
    const auto flushed_holding = [&](const fs::path& folder, const std::string& name) {
        return std::ranges::any_of(
            flushes, [&](const Flush& flush) { return flush.folder == folder && flush.names.contains(name); });
    };
    for (const auto& destination : {first_, second_}) {
        for (const auto& [relative, content] : contents_) {
            // The file's own entry, then each folder made for it up to the test's folder, which was there.
            for (fs::path entry = destination / relative; entry != dir_.path(); entry = entry.parent_path()) {
                EXPECT_TRUE(flushed_holding(entry.parent_path(), entry.filename().string())) << entry;
            }
        }
    }
    // 84 files on two destinations make 168 copies, and fewer flushes than that prove the sharing.
    EXPECT_LT(flushes.size(), 2 * contents_.size()) << "the copies of a folder share its flush";
}

TEST_F(CardBackup, AFolderFlushThatFailsWithdrawsTheCopiesOfThatFolderOnly) {
    add("DCIM/IMG_0001.JPG", "première");
    add("DCIM/IMG_0002.JPG", "deuxième");
    add("MISC/notes.txt", "notes");
    const fs::path failing = second_ / "DCIM";
    const ScopedFolderFlush faulty(
        [&](const platform::Handle& folder, const fs::path& path) -> platform::IoResult<void> {
            if (path == failing) {
                // Only second_/DCIM fails to flush. Both of its copies become copy_failed with the
                // EIO text, while MISC there and all of first_ stay verified: 4 verified and 2
                // failed.
                return std::unexpected(platform::IoError::from_os(EIO));
            }
            return platform::flush_handle(folder);
        });

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    const std::string eio = platform::error_text(platform::IoError::from_os(EIO));
    EXPECT_EQ(statuses_at(*summary, 0), (std::vector<std::string>{"verified", "verified", "verified"}));
    EXPECT_EQ(summary->files.at(0).dests.at(1), (BackupFileDest{1, "copy_failed", eio}));
    EXPECT_EQ(summary->files.at(1).dests.at(1), (BackupFileDest{1, "copy_failed", eio}));
    EXPECT_EQ(summary->files.at(2).dests.at(1), (BackupFileDest{1, "verified", std::nullopt}));
    EXPECT_EQ(summary->safe, 4u);
    EXPECT_EQ(summary->failed, 2u);
}

// Puts a file on the card under a name that the system's ordinary paths would read otherwise. On
// Windows the long-path prefix hands the name to the file system as it is (a device name, a
// trailing dot or space).
void write_odd_name(const fs::path& file, std::string_view bytes) {
#if defined(_WIN32)
    std::ofstream out(fs::path(L"\\\\?\\" + fs::path(file).make_preferred().native()), std::ios::binary);
#else
    std::ofstream out(file, std::ios::binary);
#endif
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A fatal assertion in a void helper returns from the helper only; the test then goes on and
    // reports the failure.
    ASSERT_TRUE(out.good()) << file.string();
}

TEST_F(CardBackup, RefusesEachOddNameAloneAndCopiesTheRestOfTheCard) {
    // Names that Linux accepts and Windows reads otherwise: each is refused alone, by the pre-check
    // that reads the card's files before anything is copied, with the path guard's reason.
    // No Windows name holds the characters < > : " / \ | ? * or those below a space, nor bytes that
    // are not UTF-8: those are made on Linux only.
    const std::string ambiguous = "Source illisible au précontrôle : Nom Windows ambigu ou réservé refusé : ";
    struct Odd {
        std::string name;
        std::string reason;
        bool windows_can_hold = false;
    };
    // windows_can_hold marks device names and names ending in a dot or a space, which the
    // long-path prefix can store. The other names exist on Linux only. The Latin-1 name is not
    // UTF-8 and gets a reason with no name appended.
    std::vector<Odd> odd = {
        {"CON.jpg", ambiguous + "CON.jpg", true},
        {"nul .txt", ambiguous + "nul .txt", true},
        {"LPT9", ambiguous + "LPT9", true},
        {"com\u00B2.raw", ambiguous + "com\u00B2.raw", true},
        {"fin.", ambiguous + "fin.", true},
        {"fin ", ambiguous + "fin ", true},
        {"Photo 12:30.jpg", ambiguous + "Photo 12:30.jpg"},
        {"why?.jpg", ambiguous + "why?.jpg"},
        {"dit \"oui\".jpg", ambiguous + "dit \"oui\".jpg"},
        {"a|b.jpg", ambiguous + "a|b.jpg"},
        {"a*b<c>.jpg", ambiguous + "a*b<c>.jpg"},
        {"a\\b.jpg", ambiguous + "a\\b.jpg"},
        {"tab\t.jpg", ambiguous + "tab\t.jpg"},
        {"ligne\n.jpg", ambiguous + "ligne\n.jpg"},
        {"latin1-\xE9t\xE9.jpg", "Source illisible au précontrôle : Nom Windows Unicode invalide"},
    };
#if defined(_WIN32)
    // Keeps only the names that a Windows volume can store.
    std::erase_if(odd, [](const Odd& o) { return !o.windows_can_hold; });
    std::cout << "  Windows: the names with characters no Windows name holds, or bytes that are not UTF-8, are "
                 "left out: they exist on Linux only\n";
#endif
    add("DCIM/IMG_0001.JPG", card_pattern(5000, 1));
    for (const auto& o : odd) {
        // Each odd file sits among ordinary ones in DCIM, to show that the refusal of one file
        // stops no other.
        write_odd_name(card_ / "DCIM" / test::utf8_path(o.name), "photo au nom étrange");
    }
    add("DCIM/IMG_0002.JPG", card_pattern(300, 2));
    add("MISC/notes.txt", "notes");

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    // Odd names block no storage check; they are refused file by file.
    for (const auto& check : summary->storage_checks) {
        EXPECT_NE(check.status, "blocked") << check.message;
    }
    std::map<std::string, const BackupFile*> by_path;
    for (const auto& file : summary->files) {
        by_path[file.rel_path] = &file;
    }
    for (const auto& o : odd) {
        // display_path gives the name in the same form as the summary's rel_path.
        const std::string shown = platform::display_path(fs::path("DCIM") / test::utf8_path(o.name));
        ASSERT_TRUE(by_path.contains(shown)) << shown;
        const BackupFileDest refused{0, "copy_failed", o.reason};
        EXPECT_EQ(by_path[shown]->dests, (std::vector<BackupFileDest>{refused, {1, "copy_failed", o.reason}})) << shown;
    }
    // Both destinations for each of the three ordinary files, and both for each odd name.
    EXPECT_EQ(summary->safe, 2 * contents_.size());
    EXPECT_EQ(summary->failed, 2 * odd.size());
    EXPECT_EQ(published_files(first_), contents_) << "the others are copied and verified, no odd name created";
    EXPECT_EQ(published_files(second_), contents_);
}

TEST_F(CardBackup, ALinkAtATargetRefusesOnlyTheFilesThatWouldGoThroughIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere;
#else
    add("DCIM/IMG_0001.JPG", "première");
    add("DCIM/IMG_0002.JPG", "deuxième");
    add("MISC/notes.txt", "notes");
    add("vide.txt", "");
    const auto elsewhere = dir_.write("ailleurs/fichier.jpg", "à ne pas toucher");
    fs::create_directories(second_ / "DCIM");
    // A file link stands at IMG_0002's target and a folder link stands at MISC. Only files whose
    // path goes through a link are refused, naming the link, so files 0 and 3 are still verified.
    fs::create_symlink(elsewhere, second_ / "DCIM" / "IMG_0002.JPG");
    fs::create_directory_symlink(elsewhere.parent_path(), second_ / "MISC");
    const auto outside_before = snapshot(dir_ / "ailleurs");

    const auto summary = back_up_to_both();
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_NE(summary->storage_checks.at(1).status, "blocked") << summary->storage_checks.at(1).message;
    EXPECT_EQ(statuses_at(*summary, 0), (std::vector<std::string>(4, "verified")));
    const std::string link_refused = "Lien, jonction ou fichier hors ligne refusé : ";
    EXPECT_EQ(summary->files.at(0).dests.at(1), (BackupFileDest{1, "verified", std::nullopt}));
    EXPECT_EQ(summary->files.at(1).dests.at(1),
              (BackupFileDest{1, "copy_failed", link_refused + (second_ / "DCIM" / "IMG_0002.JPG").string()}));
    EXPECT_EQ(summary->files.at(2).dests.at(1),
              (BackupFileDest{1, "copy_failed", link_refused + (second_ / "MISC").string()}));
    EXPECT_EQ(summary->files.at(3).dests.at(1), (BackupFileDest{1, "verified", std::nullopt}));
    EXPECT_EQ(fs::read_symlink(second_ / "DCIM" / "IMG_0002.JPG"), elsewhere);
    EXPECT_EQ(snapshot(dir_ / "ailleurs"), outside_before) << "nothing written through a link";
    // The one file counted there, its 1 % rounded up, and the reserve: the refused ones are not.
    EXPECT_EQ(summary->storage_checks.at(1).required_bytes,
              contents_["DCIM/IMG_0001.JPG"].size() + 1 + kStorageReserveBytes);
#endif
}

TEST_F(CardBackup, RemovesOnlyItsOwnStaleTemporaryFilesThatNobodyHolds) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere
                 << " (the sweep of held temporary files under Windows sharing: "
                    "CardBackup.UnderWindowsSharingRemovesOnlyTheStaleTemporaryFilesThatNoHandleHolds)";
#else
    add("DCIM/IMG_0001.JPG", "photo");
    const fs::path folder = first_ / "DCIM";
    // stale and held have the form of the backup's own temporaries, and linked is a link under
    // that form. others differ by the prefix's position, by an extra suffix or, for upper, by
    // letter case, and must be left alone.
    const std::string stale = ".zvkd-0b5c3c1e-7d2a-4f6e-9a41-5e2d8c7b9f10.tmp";
    const std::string held = ".zvkd-6f1d2e3c-4b5a-4c7d-8e9f-0a1b2c3d4e5f.tmp";
    const std::string linked = ".zvkd-11111111-2222-4333-8444-555555555555.tmp";
    const std::string upper = ".zvkd-0B5C3C1E-7D2A-4F6E-9A41-5E2D8C7B9F10.tmp";
    const std::string others[] = {".zvkd-pas-un-uuid.tmp", "photo.zvkd-0b5c3c1e-7d2a-4f6e-9a41-5e2d8c7b9f10.tmp",
                                  ".zvkd-0b5c3c1e-7d2a-4f6e-9a41-5e2d8c7b9f10.tmp.jpg", upper};
    dir_.write("sauvegardes/disque-a/mariage/DCIM/" + stale, std::string(100'000, 's'));
    dir_.write("sauvegardes/disque-a/mariage/DCIM/" + held, "en cours d'écriture");
    for (const auto& name : others) {
        dir_.write("sauvegardes/disque-a/mariage/DCIM/" + name, "pas à nous");
    }
    const auto elsewhere = dir_.write("ailleurs/cible.tmp", "cible du lien");
    fs::create_symlink(elsewhere, folder / linked);
    // A live writer: another process (here another open description) holds its lock.
    const int writer = open((folder / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // LOCK_NB makes the test fail at once instead of waiting if the lock is already taken.
    ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);

    const auto summary = back_up({first_});
    // Closed only after the run, so the lock is held throughout the sweep.
    close(writer);
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_EQ(statuses_at(*summary, 0), (std::vector<std::string>{"verified"}));
    // The unheld temporary is removed. The locked one, the link and its target, and every foreign
    // name are kept.
    EXPECT_FALSE(fs::exists(folder / stale));
    EXPECT_EQ(test::read_file(folder / held), "en cours d'écriture");
    EXPECT_TRUE(fs::is_symlink(folder / linked));
    EXPECT_EQ(test::read_file(elsewhere), "cible du lien");
    for (const auto& name : others) {
        EXPECT_EQ(test::read_file(folder / name), "pas à nous") << name;
    }
#endif
}

#if defined(_WIN32)
// Windows counterpart of the sweep: a file that another program's handle shares with nobody, and
// one locked by a writer opened through this program's own folder chain, are both kept; only the
// unheld one is removed.
TEST_F(CardBackup, UnderWindowsSharingRemovesOnlyTheStaleTemporaryFilesThatNoHandleHolds) {
    add("DCIM/IMG_0001.JPG", "photo");
    const fs::path folder = first_ / "DCIM";
    const std::string stale = ".zvkd-0b5c3c1e-7d2a-4f6e-9a41-5e2d8c7b9f10.tmp";
    const std::string shared_with_nobody = ".zvkd-6f1d2e3c-4b5a-4c7d-8e9f-0a1b2c3d4e5f.tmp";
    const std::string locked = ".zvkd-11111111-2222-4333-8444-555555555555.tmp";
    for (const auto& name : {stale, shared_with_nobody, locked}) {
        dir_.write("sauvegardes/disque-a/mariage/DCIM/" + name, "en cours d'écriture");
    }
    // Another program's handle that shares the file with nobody.
    std::unique_ptr<void, decltype(&CloseHandle)> other(
        CreateFileW((folder / shared_with_nobody).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr),
        &CloseHandle);
    ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
    // A live writer of this program: its handle holds the writer's lock.
    const auto chain = open_directory_chain(folder);
    ASSERT_TRUE(chain.has_value());
    const auto writer = platform::open_at(chain->folder(), locked, platform::OpenMode::read_existing_file);
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(platform::lock_without_waiting(*writer).has_value());

    const auto summary = back_up({first_});
    other.reset();  // the test reads it next
    ASSERT_TRUE(summary.has_value()) << summary.error();

    EXPECT_EQ(statuses_at(*summary, 0), (std::vector<std::string>{"verified"}));
    EXPECT_FALSE(fs::exists(folder / stale)) << "nobody holds it: a leftover of a stopped run";
    EXPECT_EQ(test::read_file(folder / shared_with_nobody), "en cours d'écriture");
    EXPECT_EQ(test::read_file(folder / locked), "en cours d'écriture");
}
#endif

TEST(CopyToDestination, KeepsACopyWhoseSourceNoLongerMatchesItsChecksum) {
    const test::TempDir dir;
    const auto source = dir.write("carte/IMG.JPG", "modifiée après l'empreinte");
    // The source no longer matches the checksum it is given. The copy is kept under its final
    // name, but reported as checksum_mismatch with kSourceChangedDuringBackup.
    const auto outcome = copy_to_destination(source, checksum_of("avant"), dir / "dest", "IMG.JPG");
    EXPECT_EQ(outcome.status, "checksum_mismatch");
    EXPECT_EQ(outcome.error, kSourceChangedDuringBackup);
    EXPECT_EQ(test::read_file(dir / "dest" / "IMG.JPG"), "modifiée après l'empreinte");

    // Without a checksum the source counts as unreadable, and the destination folder is not even
    // created.
    const auto unhashed = copy_to_destination(source, std::nullopt, dir / "dest2", "IMG.JPG");
    EXPECT_EQ(unhashed.status, "copy_failed");
    EXPECT_EQ(unhashed.error, kSourceUnreadable);
    EXPECT_FALSE(fs::exists(dir / "dest2"));
}

// ---- a backup killed in the middle -------------------------------------------------------------

TEST(BackupKilled, LeavesOnlyTrueCopiesUnderFinalNames) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: "
                 << "a process killed by a signal mid-copy needs fork and SIGKILL";
#else
    // Index 3 is the 24 MiB video. In the between-files run, the event with done == 3 comes before
    // the video is copied, so files 0 to 2 are already published.
    constexpr std::uint64_t big_file_index = 3;
    for (const bool at_file_boundary : {true, false}) {
        SCOPED_TRACE(at_file_boundary ? "killed between two files" : "killed in the middle of a copy");
        const test::TempDir dir;
        const fs::path card = dir / "carte";
        std::map<std::string, std::string> contents;
        // 24 << 20 is 24 MiB and 3 << 20 is 3 MiB; the other files are much smaller.
        const std::vector<std::pair<std::string, std::size_t> > files = {
            {"DCIM/IMG_0001.JPG", 40'000},   {"DCIM/IMG_0002.JPG", 60'000},  {"DCIM/IMG_0003.JPG", 2'000'000},
            {"DCIM/MVI_0004.MP4", 24 << 20}, {"DCIM/MVI_0005.MP4", 3 << 20}, {"XML/C0006.XML", 900},
        };
        for (unsigned i = 0; i < files.size(); ++i) {
            contents[files[i].first] = card_pattern(files[i].second, i);
            test::set_modified_seconds_ago(dir.write("carte/" + files[i].first, contents[files[i].first]), 3600);
        }
        const std::vector<fs::path> destinations = {dir / "a", dir / "b"};
        // The default fake volumes, so the storage checks pass whatever the real disk holds.
        const platform::ScopedVolumeFactsSource pretend(std::make_shared<FakeVolumes>());

        // Between two files the backup kills itself; in the middle of a copy the test does, once
        // the temporary copy of the large video has grown past 4 MiB.
        const bool killed = test::killed_when(
            [&] {
                (void)run_backup_copy(card, destinations, [&](const records::ProgressPayload& payload) {
                    if (at_file_boundary && payload.done == big_file_index) {
                        // SIGKILL cannot be caught, so the backup gets no chance to clean up.
                        kill(getpid(), SIGKILL);
                    }
                });
            },
            [&] { return !at_file_boundary && test::largest_temporary_copy(dir / "a" / "DCIM") > (4U << 20U); });
        ASSERT_TRUE(killed) << "the backup ended before it was killed";

        for (const auto& destination : destinations) {
            const auto published = published_files(destination);
            // Every file under a final name must equal the card's file: a cut copy never shows
            // under a final name.
            for (const auto& [relative, content] : published) {
                ASSERT_TRUE(contents.contains(relative)) << relative;
                EXPECT_TRUE(content == contents[relative]) << relative;
            }
            for (unsigned i = 0; i < big_file_index; ++i) {
                EXPECT_TRUE(published.contains(files[i].first)) << files[i].first << " was done before the kill";
            }
            // In both runs the big video is never published.
            EXPECT_FALSE(published.contains(files[big_file_index].first)) << destination;
        }
        if (!at_file_boundary) {
            // A kill during a copy leaves its temporary behind.
            EXPECT_FALSE(test::temporary_leftovers(dir / "a" / "DCIM").empty()) << "the copy cut short is left";
        }

        // A later run to the same destinations completes the backup and removes what the killed
        // one left behind.
        const auto again = run_backup_copy(card, destinations);
        ASSERT_TRUE(again.has_value()) << again.error();
        // Six files on two destinations give 12. No ".zvkd-" entry remains, so the new run cleared
        // the killed run's leftovers.
        EXPECT_EQ(again->safe, 2 * files.size());
        for (const auto& destination : destinations) {
            EXPECT_EQ(published_files(destination), contents);
            for (const auto& entry : fs::recursive_directory_iterator(destination)) {
                EXPECT_FALSE(entry.path().filename().string().starts_with(".zvkd-")) << entry.path();
            }
        }
    }
#endif
}

}  // namespace
}  // namespace zv::core

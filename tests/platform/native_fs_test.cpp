/*
 * Exercises the handle-based file layer on Linux. nt_open_path and open_at open files and folders
 * according to an OpenMode without following symbolic links. The returned Handle then drives
 * reads, writes, listings, renames, deletes and time changes. Most tests build their tree in the
 * fixture's TempDir, open a folder handle first and then work relative to it, so later changes to
 * the path on disk cannot redirect the work. Refusals are checked by IoErrorKind or by the exact
 * error text.
 */
#include "platform/native_fs.hpp"

#include "support/handle_reading.hpp"
#include "support/privileges.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace zv::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using zv::test::holds_without_privileges;
using zv::test::read_all;

// Refusal text shared by the tests on links and special files, compared verbatim.
constexpr std::string_view kSpecialRefused = "Fichier spécial ou lien refusé";

std::string text_of(const IoError& error) { return error_text(error); }

// lstat reports the path itself, never a link's target, which matches what listings report for
// each entry.
std::uint64_t inode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

class NativeFsTest : public testing::Test {
protected:
    // On failure the helper records it and returns an empty Handle, so the test goes on and fails
    // at its next check rather than dereferencing an empty result.
    Handle open_folder(const fs::path& path) {
        auto folder = nt_open_path(path, OpenMode::open_folder);
        EXPECT_TRUE(folder.has_value()) << path;
        return folder ? std::move(*folder) : Handle();
    }

    // Each test gets its own temporary directory, so the fixed names used below never collide
    // between tests.
    test::TempDir temp_;
};

// Bytes 1 to 7 select a mode, while 0 and every byte from 8 up fall back to read_existing_file.
TEST(OpenModeTest, ByteOutsideOneToSevenOpensAsReadExistingFile) {
    const struct {
        std::uint8_t byte;
        OpenMode mode;
    } cases[] = {{0, OpenMode::read_existing_file}, {1, OpenMode::read_movable_file},
                 {5, OpenMode::create_folder},      {7, OpenMode::create_shared_file},
                 {8, OpenMode::read_existing_file}, {255, OpenMode::read_existing_file}};
    for (const auto& c : cases) {
        EXPECT_EQ(open_mode_from_byte(c.byte), c.mode) << int{c.byte};
    }
}

// A link inside the path (link_dir) fails with the ELOOP text. A link as the last component of a
// file open gets the special-file refusal. A file used as a folder fails with ENOTDIR.
TEST_F(NativeFsTest, NoOpenFollowsALinkAnywhereInThePath) {
    temp_.write("real/sub/file.txt", "data");
    fs::create_directory_symlink(temp_ / "real", temp_ / "link_dir");
    fs::create_symlink(temp_ / "real/sub/file.txt", temp_ / "real/sub/link_file");

    const struct {
        fs::path path;
        OpenMode mode;
        std::string expected;
    } refused[] = {
        {temp_ / "link_dir/sub/file.txt", OpenMode::read_existing_file,
         "Too many levels of symbolic links (os error 40)"},
        {temp_ / "link_dir/sub", OpenMode::open_folder, "Too many levels of symbolic links (os error 40)"},
        {temp_ / "real/sub/link_file", OpenMode::read_existing_file, std::string(kSpecialRefused)},
        {temp_ / "real/sub/link_file", OpenMode::exclusive_file, std::string(kSpecialRefused)},
        {temp_ / "real/sub/file.txt/more", OpenMode::read_existing_file, "Not a directory (os error 20)"},
    };
    for (const auto& c : refused) {
        const auto handle = nt_open_path(c.path, c.mode);
        ASSERT_FALSE(handle.has_value()) << c.path;
        EXPECT_EQ(text_of(handle.error()), c.expected) << c.path;
    }

    // A folder open meets a link at its end as the link itself, for the caller to refuse.
    const auto link = nt_open_path(temp_ / "link_dir", OpenMode::open_folder);
    ASSERT_TRUE(link.has_value());
    const auto attributes = handle_attributes(*link);
    ASSERT_TRUE(attributes.has_value());
    // The folder open succeeds on the link, but the handle reports a reparse point and not a plain
    // folder, which is how a caller tells them apart.
    EXPECT_TRUE(attributes->is_reparse_point());
    EXPECT_FALSE(attributes->is_plain_folder());
}

TEST_F(NativeFsTest, SpecialFilesAreRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo((temp_ / "pipe").c_str(), 0600), 0);
    // Opening a FIFO for reading would wait for a writer forever: reaching the assertions at all
    // shows that nothing blocked.
    for (const OpenMode mode : {OpenMode::read_existing_file, OpenMode::read_movable_file, OpenMode::exclusive_file}) {
        const auto fifo = nt_open_path(temp_ / "pipe", mode);
        ASSERT_FALSE(fifo.has_value());
        EXPECT_EQ(fifo.error().kind(), IoErrorKind::permission_denied);
        EXPECT_EQ(text_of(fifo.error()), kSpecialRefused);
    }
    const Handle folder = open_folder(temp_.path());
    // The same refusal holds when the FIFO is reached relative to a folder handle.
    const auto through_folder = open_at(folder, "pipe", OpenMode::read_existing_file);
    ASSERT_FALSE(through_folder.has_value());
    EXPECT_EQ(text_of(through_folder.error()), kSpecialRefused);

    // /dev/null is a character device and is refused with the same text as the FIFO.
    const auto device = nt_open_path("/dev/null", OpenMode::read_existing_file);
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(text_of(device.error()), kSpecialRefused);
}

TEST_F(NativeFsTest, CreatingModesNeverReuseAnExistingName) {
    temp_.write("taken.txt", "original");
    fs::create_directory(temp_ / "taken_dir");
    fs::create_symlink(temp_ / "target_of_dangling", temp_ / "dangling");
    // Every creating mode must fail with already_exists whether the name holds a file, a folder or
    // a dangling link, and nothing existing is overwritten.
    const struct {
        const char* name;
        OpenMode mode;
    } cases[] = {
        {"taken.txt", OpenMode::create_private_file}, {"taken.txt", OpenMode::create_shared_file},
        {"taken_dir", OpenMode::create_folder},       {"taken.txt", OpenMode::create_folder},
        {"dangling", OpenMode::create_private_file},  {"dangling", OpenMode::create_folder},
    };
    const Handle folder = open_folder(temp_.path());
    for (const auto& c : cases) {
        const auto handle = open_at(folder, c.name, c.mode);
        ASSERT_FALSE(handle.has_value()) << c.name;
        EXPECT_EQ(handle.error().kind(), IoErrorKind::already_exists) << c.name;
    }
    EXPECT_EQ(test::read_file(temp_ / "taken.txt"), "original");
    EXPECT_FALSE(fs::exists(temp_ / "target_of_dangling"));  // the link was not followed to create it
}

TEST_F(NativeFsTest, NewFileIsWrittenAndReadBackThroughItsHandle) {
    const Handle folder = open_folder(temp_.path());
    auto file = open_at(folder, "new.bin", OpenMode::create_private_file);
    ASSERT_TRUE(file.has_value());
    const std::string bytes = "zorvell";
    const auto written = write_handle(*file, std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, bytes.size());
    ASSERT_TRUE(flush_handle(*file).has_value());
    // The write leaves the position at the end, so without this rewind the read would find no
    // bytes.
    ASSERT_TRUE(rewind_handle(*file).has_value());
    EXPECT_EQ(read_all(*file), bytes);
    // flush_handle also accepts a folder handle, and the test expects it to succeed.
    EXPECT_TRUE(flush_handle(folder).has_value());
}

TEST_F(NativeFsTest, FolderModesAndFileModesExpectTheirKind) {
    temp_.write("file.txt", "x");
    // Folder modes refuse a file with not_a_directory, and file modes refuse a folder with the
    // EISDIR text.
    EXPECT_EQ(nt_open_path(temp_ / "file.txt", OpenMode::open_folder).error().kind(), IoErrorKind::not_a_directory);
    EXPECT_EQ(text_of(nt_open_path(temp_.path(), OpenMode::read_existing_file).error()),
              "Is a directory (os error 21)");
    EXPECT_EQ(nt_open_path(temp_ / "missing", OpenMode::open_folder).error().kind(), IoErrorKind::not_found);
    // An empty path gets its own text rather than an OS error.
    EXPECT_EQ(text_of(nt_open_path("", OpenMode::open_folder).error()), "cannot make an empty path absolute");

    // open_or_create_folder creates the folder when it is absent and opens it when present, so the
    // second call on the same path also succeeds.
    const auto created = nt_open_path(temp_ / "new", OpenMode::open_or_create_folder);
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(fs::is_directory(temp_ / "new"));
    EXPECT_TRUE(nt_open_path(temp_ / "new", OpenMode::open_or_create_folder).has_value());
}

TEST_F(NativeFsTest, PathTextMustBeUnicodeWithoutNul) {
    // A 0xFF byte is not valid UTF-8 and gets the Unicode refusal.
    EXPECT_EQ(text_of(nt_open_path(temp_ / "bad\xFF", OpenMode::open_folder).error()), "Chemin Unicode invalide");
    // The length 4 is given explicitly because a C string would stop at the NUL. The embedded NUL
    // and the 33000-character component both get the invalid-or-too-long text.
    EXPECT_EQ(text_of(nt_open_path(temp_.path().string() + std::string("/a\0b", 4), OpenMode::open_folder).error()),
              "Chemin invalide ou trop long");
    EXPECT_EQ(text_of(nt_open_path(temp_ / std::string(33000, 'a'), OpenMode::open_folder).error()),
              "Chemin invalide ou trop long");
}

TEST_F(NativeFsTest, SecondHolderOfTheExclusiveFileIsASharingViolation) {
    auto first = nt_open_path(temp_ / "app.lock", OpenMode::exclusive_file);
    ASSERT_TRUE(first.has_value());
    // While the first handle lives, a second exclusive open fails with an error that
    // is_sharing_violation accepts. Closing the first handle frees the file again.
    const auto second = nt_open_path(temp_ / "app.lock", OpenMode::exclusive_file);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(is_sharing_violation(second.error()));
    first->close();
    EXPECT_TRUE(nt_open_path(temp_ / "app.lock", OpenMode::exclusive_file).has_value());
}

// The link is reported as a symlink and reparse point rather than with its target's kind, and the
// FIFO as special. Size and inode come from the entry itself.
TEST_F(NativeFsTest, ListingGivesEachEntryOnceWithoutFollowingLinks) {
    temp_.write("d/a.jpg", "abc");
    fs::create_directory(temp_ / "d/sub");
    fs::create_symlink(temp_ / "d/a.jpg", temp_ / "d/link");
    ASSERT_EQ(mkfifo((temp_ / "d/pipe").c_str(), 0600), 0);

    auto entries = list_directory_entries(open_folder(temp_ / "d"));
    ASSERT_TRUE(entries.has_value());
    // Directory read order depends on the file system, so entries are sorted by name before
    // comparing.
    std::sort(entries->begin(), entries->end(), [](const auto& x, const auto& y) { return x.name < y.name; });
    // Four entries only, so "." and ".." are not reported.
    ASSERT_EQ(entries->size(), 4u);
    const struct {
        const char* name;
        FileKind kind;
        bool reparse;
    } expected[] = {{"a.jpg", FileKind::regular, false},
                    {"link", FileKind::symlink, true},
                    {"pipe", FileKind::special, false},
                    {"sub", FileKind::directory, false}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*entries)[i].name, expected[i].name);
        EXPECT_EQ((*entries)[i].kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ((*entries)[i].reparse_point, expected[i].reparse) << expected[i].name;
    }
    // a.jpg holds "abc", so its size is 3, and its inode matches lstat.
    EXPECT_EQ((*entries)[0].size, 3u);
    EXPECT_EQ((*entries)[0].identity.inode, inode_of(temp_ / "d/a.jpg"));

    fs::create_directory(temp_ / "empty");
    // An empty folder lists successfully with no entries rather than failing.
    const auto none = list_directory_entries(open_folder(temp_ / "empty"));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(NativeFsTest, ListingMarksTheRootOfAnotherFileSystemAsAReparsePoint) {
    // /proc is a file system of its own under "/" on every Linux system.
    const auto entries = list_directory_entries(open_folder("/"));
    ASSERT_TRUE(entries.has_value());
    const auto proc = std::find_if(entries->begin(), entries->end(), [](const auto& e) { return e.name == "proc"; });
    ASSERT_NE(proc, entries->end());
    EXPECT_EQ(proc->kind, FileKind::directory);
    // The mount point keeps kind directory but is flagged as a reparse point.
    EXPECT_TRUE(proc->reparse_point);
}

TEST_F(NativeFsTest, ListingAFolderRemovedWhileHeldFails) {
    fs::create_directory(temp_ / "gone");
    const Handle folder = open_folder(temp_ / "gone");
    fs::remove(temp_ / "gone");
    // The handle stays open after the removal, yet listing fails with permission_denied and the
    // listing-specific text.
    const auto entries = list_directory_entries(folder);
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error().kind(), IoErrorKind::permission_denied);
    EXPECT_EQ(text_of(entries.error()), "Répertoire modifié en lien ou indisponible pendant l'inventaire");
}

// Test source that reports offline exactly for the inodes it was constructed with.
class OfflineIdentities final : public OfflineAttributeSource {
public:
    explicit OfflineIdentities(std::set<std::uint64_t> inodes) : inodes_(std::move(inodes)) {}
    bool is_offline(const FileIdentity& identity) const override { return inodes_.contains(identity.inode); }

private:
    std::set<std::uint64_t> inodes_;
};

TEST_F(NativeFsTest, InstalledOfflineSourceMarksHandlesAndEntries) {
    const auto cloud = temp_.write("cloud.jpg", "x");
    temp_.write("local.jpg", "y");
    // The source is installed only for this scope, and both handle attributes and listing entries
    // consult it.
    const ScopedOfflineAttributeSource offline(std::make_shared<OfflineIdentities>(std::set{inode_of(cloud)}));
    const auto handle = nt_open_path(cloud, OpenMode::read_existing_file);
    ASSERT_TRUE(handle.has_value());
    EXPECT_TRUE(handle_attributes(*handle)->offline);
    // An offline file no longer counts as a plain file.
    EXPECT_FALSE(handle_attributes(*handle)->is_plain_file());

    const auto entries = list_directory_entries(open_folder(temp_.path()));
    ASSERT_TRUE(entries.has_value());
    for (const auto& entry : *entries) {
        EXPECT_EQ(entry.offline, entry.name == "cloud.jpg") << entry.name;
    }
}

TEST_F(NativeFsTest, NativeSourceNeverReportsOffline) {
    const auto handle = nt_open_path(temp_.write("a.jpg", "x"), OpenMode::read_existing_file);
    ASSERT_TRUE(handle.has_value());
    // With no source installed, offline is always false.
    EXPECT_FALSE(handle_attributes(*handle)->offline);
}

TEST_F(NativeFsTest, FileWithUserOrTrustedAttributesIsRefused) {
    const auto marked = temp_.write("download.jpg", "x");
    // File systems that reject extended attributes with ENOTSUP skip the test, while any other
    // setxattr failure fails it.
    if (setxattr(marked.c_str(), "user.zone", "3", 1, 0) != 0) {
        ASSERT_EQ(errno, ENOTSUP);
        GTEST_SKIP() << "the temporary file system keeps no extended attributes";
    }
    const auto refused = nt_open_path(marked, OpenMode::read_existing_file);
    // The open itself succeeds; the refusal comes only from check_alternate_streams on a file
    // carrying a user attribute.
    ASSERT_TRUE(refused.has_value());
    const auto check = check_alternate_streams(*refused);
    ASSERT_FALSE(check.has_value());
    EXPECT_EQ(text_of(check.error()),
              "Flux alternatifs Windows : copie complète non prise en charge, original conservé");

    const auto plain = nt_open_path(temp_.write("plain.jpg", "x"), OpenMode::read_existing_file);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(check_alternate_streams(*plain).has_value());
}

TEST_F(NativeFsTest, RenameOntoATakenNameReplacesNothing) {
    temp_.write("src/a.jpg", "source bytes");
    temp_.write("dst/a.jpg", "existing bytes");
    const Handle source_folder = open_folder(temp_ / "src");
    const Handle target_folder = open_folder(temp_ / "dst");
    auto file = open_at(source_folder, "a.jpg", OpenMode::read_movable_file);
    ASSERT_TRUE(file.has_value());

    // The rename fails with already_exists and both files keep their bytes.
    const auto renamed = rename_handle_no_replace(*file, target_folder, "a.jpg");
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(temp_ / "dst/a.jpg"), "existing bytes");
    EXPECT_EQ(test::read_file(temp_ / "src/a.jpg"), "source bytes");
}

TEST_F(NativeFsTest, RenamedHandleFollowsItsFile) {
    temp_.write("src/a.jpg", "bytes");
    fs::create_directory(temp_ / "dst");
    const Handle target_folder = open_folder(temp_ / "dst");
    auto file = nt_open_path(temp_ / "src/a.jpg", OpenMode::read_movable_file);
    ASSERT_TRUE(file.has_value());

    // The handle was opened by path rather than through a folder handle, and it can still be
    // renamed into another folder.
    ASSERT_TRUE(rename_handle_no_replace(*file, target_folder, "b.jpg").has_value());
    EXPECT_FALSE(fs::exists(temp_ / "src/a.jpg"));
    EXPECT_EQ(test::read_file(temp_ / "dst/b.jpg"), "bytes");

    // The handle now knows its new place: a second rename and a deletion go through it.
    ASSERT_TRUE(rename_handle_no_replace(*file, target_folder, "c.jpg").has_value());
    EXPECT_TRUE(fs::exists(temp_ / "dst/c.jpg"));
    ASSERT_TRUE(delete_handle(*file).has_value());
    EXPECT_TRUE(fs::is_empty(temp_ / "dst"));
}

TEST_F(NativeFsTest, RenameRefusesNamesThatAreNotOneComponent) {
    temp_.write("a.jpg", "x");
    const Handle folder = open_folder(temp_.path());
    auto file = open_at(folder, "a.jpg", OpenMode::read_movable_file);
    ASSERT_TRUE(file.has_value());
    for (const std::string& name :
         std::vector<std::string>{"a:b", "sous\\dossier", "sous/dossier", "", "..", ".", std::string("a\0b", 3)}) {
        const auto renamed = rename_handle_no_replace(*file, folder, name);
        ASSERT_FALSE(renamed.has_value()) << name;
        EXPECT_EQ(text_of(renamed.error()), "Nom cible invalide") << name;
    }
    EXPECT_TRUE(fs::exists(temp_ / "a.jpg"));
}

TEST_F(NativeFsTest, RenameAndDeleteRefuseANameThatNowDesignatesAnotherFile) {
    temp_.write("a.jpg", "mine");
    const Handle folder = open_folder(temp_.path());
    auto file = open_at(folder, "a.jpg", OpenMode::read_movable_file);
    ASSERT_TRUE(file.has_value());
    // The opened file moves away and a newcomer takes its old name, so the name no longer
    // designates the handle's file.
    fs::rename(temp_ / "a.jpg", temp_ / "elsewhere.jpg");
    temp_.write("a.jpg", "intruder");

    const auto renamed = rename_handle_no_replace(*file, folder, "b.jpg");
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(text_of(renamed.error()), "Fichier déplacé ou remplacé depuis son ouverture");
    // Deletion is refused as well, and the newcomer keeps its bytes.
    ASSERT_FALSE(delete_handle(*file).has_value());
    EXPECT_EQ(test::read_file(temp_ / "a.jpg"), "intruder");
    EXPECT_FALSE(fs::exists(temp_ / "b.jpg"));
}

TEST_F(NativeFsTest, RenameToAnotherFileSystemCrossesDevices) {
    struct stat here {};
    struct stat shm {};
    // /dev/shm serves as the second file system only when its device differs from the temporary
    // folder's; otherwise the test is skipped.
    if (stat("/dev/shm", &shm) != 0 || stat(temp_.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "no second file system at hand";
    }
    temp_.write("a.jpg", "x");
    auto file = nt_open_path(temp_ / "a.jpg", OpenMode::read_movable_file);
    ASSERT_TRUE(file.has_value());
    const Handle shm_folder = open_folder("/dev/shm");
    const auto renamed = rename_handle_no_replace(*file, shm_folder, "zv-cross-device-test.jpg");
    ASSERT_FALSE(renamed.has_value());
    // The rename fails with crosses_devices and the source stays in place.
    EXPECT_EQ(renamed.error().kind(), IoErrorKind::crosses_devices);
    EXPECT_TRUE(fs::exists(temp_ / "a.jpg"));
}

TEST_F(NativeFsTest, ModificationTimeIsKeptIn100NanosecondSteps) {
    const auto file = nt_open_path(temp_.write("a.jpg", "x"), OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value());
    // Worked value: 123'456'789 ns is stored as 123'456'700, cut down to a multiple of 100 ns. The
    // same value is seen on disk and through handle_attributes.
    const FileTime time{seconds(1'700'000'000) + nanoseconds(123'456'789)};
    ASSERT_TRUE(set_modification_time(*file, time).has_value());

    struct stat info {};
    ASSERT_EQ(stat((temp_ / "a.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'700'000'000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123'456'700);
    EXPECT_EQ(handle_attributes(*file)->modified, FileTime{seconds(1'700'000'000) + nanoseconds(123'456'700)});
}

TEST_F(NativeFsTest, ReadOnlyFolderRefusesNewEntries) {
    const fs::path locked = zv::test::make_read_only_folder(temp_.path(), "locked");
    // Both creating modes must fail with permission_denied inside the check, and the folder must
    // stay empty afterwards.
    EXPECT_TRUE(holds_without_privileges([&] {
        auto folder = nt_open_path(locked, OpenMode::open_folder);
        if (!folder) {
            return false;
        }
        const auto file = open_at(*folder, "new.txt", OpenMode::create_private_file);
        const auto sub = open_at(*folder, "sub", OpenMode::create_folder);
        return !file && file.error().kind() == IoErrorKind::permission_denied && !sub &&
               sub.error().kind() == IoErrorKind::permission_denied;
    }));
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(NativeFsTest, LaterOpensGoThroughTheHeldFolderNotALinkSwappedIn) {
    temp_.write("data/photo.jpg", "pinned");
    temp_.write("elsewhere/photo.jpg", "decoy");
    const Handle folder = open_folder(temp_ / "data");
    // The held folder is renamed and a link to a decoy folder takes its old name; open_at through
    // the handle still reaches the original file.
    fs::rename(temp_ / "data", temp_ / "moved");
    fs::create_directory_symlink(temp_ / "elsewhere", temp_ / "data");

    const auto file = open_at(folder, "photo.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(read_all(*file), "pinned");
}

}  // namespace
}  // namespace zv::platform

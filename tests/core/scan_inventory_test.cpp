#include "core/scan_inventory.hpp"

#include "core/checksum.hpp"
#include "core/file_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace zv::core {
namespace {

namespace fs = std::filesystem;
using zv::test::TempDir;

std::vector<std::string> codes_of(const MediaInventory& inventory) {
    std::vector<std::string> codes;
    codes.reserve(inventory.issues.size());
    for (const auto& issue : inventory.issues) codes.push_back(issue.code);
    return codes;
}

std::vector<std::string> names_of(const MediaInventory& inventory) {
    std::vector<std::string> names;
    names.reserve(inventory.files.size());
    for (const auto& file : inventory.files) names.push_back(file.file_name);
    return names;
}

void append(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
}

TEST(MediaFingerprint, NameExtensionKindSizeChecksumAndTime) {
    struct Case {
        std::string name;
        std::string extension;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {"IMG_0001.cr3", "CR3", "photo_raw"}, {"archive.tar.gz", "GZ", "unknown"}, {"README", "", "unknown"},
        {"clip.Mp4", "MP4", "video"},         {"photo.jpeg", "JPEG", "photo"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const auto path = dir.write(c.name, "contenu");
        const auto fingerprint = fingerprint_media_file(path);
        ASSERT_TRUE(fingerprint.has_value()) << fingerprint.error();
        EXPECT_EQ(fingerprint->path, path.native());
        EXPECT_EQ(fingerprint->file_name, c.name);
        EXPECT_EQ(fingerprint->extension, c.extension) << c.name;
        EXPECT_EQ(fingerprint->media_kind, c.kind) << c.name;
        EXPECT_EQ(fingerprint->size, 7u);
        EXPECT_EQ(fingerprint->checksum, to_hex(sha256_bytes(std::string_view("contenu"))));
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        const std::int64_t ns = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
        EXPECT_EQ(fingerprint->modified_ns, std::to_string(ns - ns % 100));
    }
    const auto empty = fingerprint_media_file(dir.write("vide.jpg", ""));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size, 0u);
    EXPECT_EQ(empty->checksum, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(MediaFingerprint, AFileWrittenWhileReadIsRefused) {
    TempDir dir;
    const auto path = dir.write("rush.mov", std::string(3000, 'a'));
    const ScanHooks hooks{.after_content_read = [](const fs::path& file) { append(file, "plus"); },
                          .before_second_listing = {}};
    const auto fingerprint = fingerprint_media_file(path, hooks);
    ASSERT_FALSE(fingerprint.has_value());
    EXPECT_EQ(fingerprint.error(), kSourceChangedDuringScan);
}

TEST(MediaFingerprint, ATimeBeforeTheEpochIsRefused) {
    TempDir dir;
    const auto path = dir.write("ancien.jpg", "x");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {-86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto fingerprint = fingerprint_media_file(path);
    ASSERT_FALSE(fingerprint.has_value());
    EXPECT_EQ(fingerprint.error(), kTimeBeforeEpoch);
}

TEST(MediaInventory, ListsAndFingerprintsATreeInPathOrder) {
    TempDir dir;
    dir.write("rushs/b.jpg", "b");
    dir.write("rushs/A.CR3", "a");
    dir.write("rushs/video/clip.mp4", "clip");
    const auto inventory = scan_folder_inventory(dir / "rushs");
    EXPECT_EQ(names_of(inventory), (std::vector<std::string>{"A.CR3", "b.jpg", "clip.mp4"}));
    EXPECT_TRUE(inventory.issues.empty());
    EXPECT_EQ(inventory.root, fs::canonical(dir / "rushs").native());
    ASSERT_EQ(inventory.start_time.size(), 30u);
    EXPECT_EQ(inventory.start_time.back(), 'Z');
    EXPECT_EQ(inventory.start_time[19], '.');
}

TEST(MediaInventory, EmptyAndMissingFolders) {
    TempDir dir;
    fs::create_directory(dir / "vide");
    const auto empty = scan_folder_inventory(dir / "vide");
    EXPECT_TRUE(empty.files.empty());
    EXPECT_TRUE(empty.issues.empty());

    const auto missing = scan_folder_inventory(dir / "absent");
    EXPECT_TRUE(missing.files.empty());
    ASSERT_EQ(codes_of(missing), std::vector<std::string>{"SCAN_FAILED"});
    EXPECT_EQ(missing.issues[0].path, (dir / "absent").native());
}

// A link is reported, never followed: the file it names outside the folder is not read. A special
// file is refused at the safe open without blocking on it. Neither folder ever scans complete.
TEST(MediaInventory, LinksAndSpecialFilesAreNeverFollowedOrOpened) {
    TempDir dir;
    TempDir outside;
    dir.write("rushs/a.jpg", "a");
    const auto secret = outside.write("secret.jpg", "secret");
    fs::create_symlink(secret, dir / "rushs" / "lien.jpg");
    zv::test::make_fifo(dir / "rushs" / "tube.wav");
    const auto inventory = scan_folder_inventory(dir / "rushs");
    EXPECT_EQ(names_of(inventory), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(codes_of(inventory), (std::vector<std::string>{"LINK_REFUSED", "FILE_UNREADABLE", "INVENTORY_CHANGED"}));
    EXPECT_EQ(inventory.issues[1].path, (dir / "rushs" / "tube.wav").native());
}

TEST(MediaInventory, AFolderChangedWhileReadIsIncomplete) {
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases = {
        {"added", [](const fs::path& root) { std::ofstream(root / "nouveau.jpg") << "n"; }},
        {"removed", [](const fs::path& root) { fs::remove(root / "b.jpg"); }},
        {"renamed", [](const fs::path& root) { fs::rename(root / "b.jpg", root / "c.jpg"); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("rushs/a.jpg", "a");
        dir.write("rushs/b.jpg", "b");
        const fs::path root = dir / "rushs";
        const ScanHooks hooks{.after_content_read = {}, .before_second_listing = [&] { c.change(root); }};
        const auto inventory = scan_folder_inventory(root, hooks);
        EXPECT_EQ(names_of(inventory), (std::vector<std::string>{"a.jpg", "b.jpg"})) << c.what;
        ASSERT_EQ(codes_of(inventory), std::vector<std::string>{"INVENTORY_CHANGED"}) << c.what;
        EXPECT_EQ(inventory.issues[0].message, kInventoryChangedMessage);
        EXPECT_EQ(inventory.issues[0].path, inventory.root);
    }
}

TEST(MediaInventory, AFileChangedWhileHashedIsUnreadableAndTheScanGoesOn) {
    TempDir dir;
    dir.write("rushs/a.jpg", "a");
    dir.write("rushs/b.jpg", "b");
    const fs::path root = dir / "rushs";
    const ScanHooks hooks{.after_content_read =
                              [](const fs::path& file) {
                                  if (file.filename() == "a.jpg") append(file, "more");
                              },
                          .before_second_listing = {}};
    const auto inventory = scan_folder_inventory(root, hooks);
    EXPECT_EQ(names_of(inventory), std::vector<std::string>{"b.jpg"});
    ASSERT_EQ(codes_of(inventory), std::vector<std::string>{"FILE_UNREADABLE"});
    EXPECT_EQ(inventory.issues[0].message, kSourceChangedDuringScan);
}

TEST(CataloguePathKey, AnotherWrittenFormOfTheSamePathHasTheSameKey) {
    TempDir dir;
    dir.write("Mariage/Rushes/IMG.JPG", "x");
    const fs::path plain = dir / "Mariage" / "Rushes" / "IMG.JPG";
    const fs::path other = dir.path().native() + "/./Mariage//Rushes/./IMG.JPG";
    EXPECT_TRUE(same_catalogue_path(plain, other));
    EXPECT_EQ(catalogue_path_key(plain), catalogue_path_key(dir / "MARIAGE" / "rushes" / "img.jpg"));
    EXPECT_FALSE(same_catalogue_path(plain, dir / "Mariage" / "Rushes2" / "IMG.JPG"));
}

// The inventory opens each file through the folders its walk holds; whatever the written form of
// the root, every file reads exactly as the safe open from its whole path reads it.
TEST(MediaInventory, ReadsEveryFileAsTheSafeOpenFromItsPathDoes) {
    TempDir dir;
    dir.write("rushs/a.jpg", "a");
    dir.write("rushs/jour 1/ceremonie/b.cr3", "bb");
    dir.write("rushs/jour 1/ceremonie/c.cr3", "ccc");
    dir.write("rushs/jour 1/d.mp4", "dddd");
    dir.write("rushs/jour 2/e.wav", "eeeee");
    dir.write("rushs/z.xmp", "z");
    const std::string base = dir.path().native();
    for (const std::string& root : {base + "/rushs", base + "/rushs/", base + "/./rushs//"}) {
        const auto inventory = scan_folder_inventory(root);
        EXPECT_TRUE(inventory.issues.empty()) << root;
        ASSERT_EQ(inventory.files.size(), 6u) << root;
        for (const MediaFingerprint& file : inventory.files) {
            const auto alone = fingerprint_media_file(file.path);
            ASSERT_TRUE(alone.has_value()) << file.path << ": " << alone.error();
            EXPECT_EQ(file, *alone) << root;
        }
    }
}

// A sub-folder swapped for a link once the folder was listed is never entered: its files are
// unreadable, and the files the link leads to, outside the scanned folder, are never read.
TEST(MediaInventory, AFolderSwappedForALinkAfterTheListingIsNotFollowed) {
    TempDir dir;
    TempDir outside;
    dir.write("rushs/a.jpg", "a");
    dir.write("rushs/sous/b.jpg", "b");
    outside.write("sous/b.jpg", "secret");
    const fs::path root = dir / "rushs";
    const ScanHooks hooks{.after_content_read =
                              [&](const fs::path& file) {
                                  if (file.filename() != "a.jpg") return;
                                  fs::rename(root / "sous", dir / "ailleurs");
                                  fs::create_directory_symlink(outside / "sous", root / "sous");
                              },
                          .before_second_listing = {}};
    const auto inventory = scan_folder_inventory(root, hooks);
    EXPECT_EQ(names_of(inventory), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(codes_of(inventory), (std::vector<std::string>{"FILE_UNREADABLE", "INVENTORY_CHANGED"}));
    EXPECT_EQ(inventory.issues[0].path, (root / "sous" / "b.jpg").native());
}

// A file's key taken through its folder's key is the key of its whole path, in every written form:
// letter case, composed and decomposed accents, "." and ".." parts, doubled separators, a sigma at
// either side of a separator, a missing file or folder, a name that is not UTF-8.
TEST(CataloguePathKey, KeysTakenOncePerFolderAreTheKeysOfTheWholePaths) {
    TempDir dir;
    const std::string base = dir.path().native();
    dir.write("Mariage/Rushes/IMG.JPG", "x");
    dir.write("Mariage/Rushes/e\u0301te\u0301.jpg", "nfd");
    dir.write("Mariage/Rushes/\u00e9t\u00e9.jpg", "nfc");
    dir.write("Mariage/ΟΔΥΣΣΕΥΣ/ΣΟΦΙΑΣ.JPG", "sigma");
    dir.write("Mariage/Rushes/nom\xff.jpg", "latin-1");
    const std::vector<std::string> paths = {
        base + "/Mariage/Rushes/IMG.JPG",
        base + "/MARIAGE/rushes/img.jpg",
        base + "/./Mariage//Rushes/./IMG.JPG",
        base + "/Mariage/Rushes/../Rushes/IMG.JPG",
        base + "/Mariage/Rushes/e\u0301te\u0301.jpg",
        base + "/Mariage/Rushes/\u00e9t\u00e9.jpg",
        base + "/Mariage/\u00c9T\u00c9/\u00c9T\u00c9.JPG",
        base + "/Mariage/ΟΔΥΣΣΕΥΣ/ΣΟΦΙΑΣ.JPG",
        base + "/Mariage/ΟΔΥΣΣΕΥΣ/Σ",
        base + "/Mariage/Rushes/nom\xff.jpg",
        base + "/Mariage/Rushes/nom\ufffd.jpg",
        base + "/Mariage/Rushes/absent.jpg",
        base + "/Mariage/Absent/Rushes/IMG.JPG",
        base + "/Mariage/Rushes/.",
        base + "/Mariage/Rushes/..",
        base + "/Mariage/Rushes/",
        "/IMG.JPG",
        "IMG.JPG",
        "./IMG.JPG",
    };
    CataloguePathKeys keys;
    for (const std::string& path : paths) {
        EXPECT_EQ(keys.key_of(path), catalogue_path_key(path)) << path;
    }
    EXPECT_EQ(keys.key_of(base + "/Mariage/Rushes/IMG.JPG"), keys.key_of(base + "/MARIAGE/rushes/img.jpg"));
    EXPECT_NE(keys.key_of(paths[4]), keys.key_of(paths[5]));  // no Unicode normalisation
}

// The one form in which the keys differ: a file turned into a link after it was read keeps the key
// of the file that was read, where the whole path's key would name the link's target.
TEST(CataloguePathKey, AFileSwappedForALinkKeepsTheKeyOfItsOwnPath) {
    TempDir dir;
    TempDir outside;
    dir.write("rushs/a.jpg", "a");
    const auto elsewhere = outside.write("b.jpg", "b");
    fs::create_symlink(elsewhere, dir / "rushs" / "b.jpg");
    CataloguePathKeys keys;
    EXPECT_EQ(keys.key_of((dir / "rushs" / "b.jpg").native()), catalogue_path_key(dir / "rushs") + "/b.jpg");
    EXPECT_EQ(catalogue_path_key(dir / "rushs" / "b.jpg"), catalogue_path_key(elsewhere));
}

}  // namespace
}  // namespace zv::core

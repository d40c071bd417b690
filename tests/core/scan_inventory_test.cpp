#include "core/scan_inventory.hpp"

#include "core/checksum.hpp"
#include "core/file_fixtures.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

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

std::string issue_lines(const MediaInventory& inventory) {
    std::string text;
    for (const auto& issue : inventory.issues) text += issue.code + " " + issue.path + ": " + issue.message + "\n";
    return text;
}

std::vector<std::string> names_of(const MediaInventory& inventory) {
    std::vector<std::string> names;
    names.reserve(inventory.files.size());
    for (const auto& file : inventory.files) names.push_back(file.file_name);
    return names;
}

void stamp_file(const fs::path& file, platform::FileTime time) {
    const auto opened = platform::nt_open_path(file, platform::OpenMode::exclusive_file);
    ASSERT_TRUE(opened.has_value()) << platform::error_text(opened.error());
    ASSERT_TRUE(platform::set_modification_time(*opened, time).has_value());
}

// Appends to a file; false when the system refuses the writer. While the safe open reads a file,
// Linux lets a writer through (the reading then sees the change), Windows refuses it (the safe open
// shares the file for reading only).
bool append(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
    out.close();
    return !out.fail();
}

#if defined(_WIN32)
constexpr bool kWritersRefusedWhileRead = true;
#else
constexpr bool kWritersRefusedWhileRead = false;
#endif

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
    // A time finer than the 100 ns that every system keeps: the fingerprint gives it cut to 100 ns.
    const platform::FileTime stamp{std::chrono::nanoseconds(1'700'000'000'123'456'789LL)};
    for (const Case& c : cases) {
        const auto path = dir.write(c.name, "contenu");
        stamp_file(path, stamp);
        const auto fingerprint = fingerprint_media_file(path);
        ASSERT_TRUE(fingerprint.has_value()) << fingerprint.error();
        EXPECT_EQ(fingerprint->path, platform::display_path(path));
        EXPECT_EQ(fingerprint->file_name, c.name);
        EXPECT_EQ(fingerprint->extension, c.extension) << c.name;
        EXPECT_EQ(fingerprint->media_kind, c.kind) << c.name;
        EXPECT_EQ(fingerprint->size, 7u);
        EXPECT_EQ(fingerprint->checksum, to_hex(sha256_bytes(std::string_view("contenu"))));
        EXPECT_EQ(fingerprint->modified_ns, "1700000000123456700");
    }
    const auto empty = fingerprint_media_file(dir.write("vide.jpg", ""));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size, 0u);
    EXPECT_EQ(empty->checksum, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(MediaFingerprint, AFileWrittenWhileReadIsRefused) {
    TempDir dir;
    const auto path = dir.write("rush.mov", std::string(3000, 'a'));
    bool appended = false;
    const ScanHooks hooks{.after_content_read = [&](const fs::path& file) { appended = append(file, "plus"); },
                          .before_second_listing = {}};
    const auto fingerprint = fingerprint_media_file(path, hooks);
    EXPECT_EQ(appended, !kWritersRefusedWhileRead);
    if (kWritersRefusedWhileRead) {
        ASSERT_TRUE(fingerprint.has_value()) << fingerprint.error();
        EXPECT_EQ(fingerprint->size, 3000U);
        return;
    }
    ASSERT_FALSE(fingerprint.has_value());
    EXPECT_EQ(fingerprint.error(), kSourceChangedDuringScan);
}

TEST(MediaFingerprint, ATimeBeforeTheEpochIsRefused) {
    TempDir dir;
    const auto path = dir.write("ancien.jpg", "x");
    stamp_file(path, platform::FileTime(std::chrono::seconds(-86400)));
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
    EXPECT_TRUE(inventory.issues.empty()) << issue_lines(inventory);
    EXPECT_EQ(inventory.root, platform::display_path(fs::canonical(dir / "rushs")));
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
    EXPECT_EQ(missing.issues[0].path, platform::display_path(dir / "absent"));
}

// A link is reported, never followed: the file it names outside the folder is not read. A special
// file is refused at the safe open without blocking on it. Neither folder ever scans complete.
TEST(MediaInventory, LinksAndSpecialFilesAreNeverFollowedOrOpened) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere << "; " << test::kNoFifo;
#else
    TempDir dir;
    TempDir outside;
    dir.write("rushs/a.jpg", "a");
    const auto secret = outside.write("secret.jpg", "secret");
    fs::create_symlink(secret, dir / "rushs" / "lien.jpg");
    zv::test::make_fifo(dir / "rushs" / "tube.wav");
    const auto inventory = scan_folder_inventory(dir / "rushs");
    EXPECT_EQ(names_of(inventory), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(codes_of(inventory), (std::vector<std::string>{"LINK_REFUSED", "FILE_UNREADABLE", "INVENTORY_CHANGED"}));
    EXPECT_EQ(inventory.issues[1].path, platform::display_path(dir / "rushs" / "tube.wav"));
#endif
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
    bool appended = false;
    const ScanHooks hooks{.after_content_read =
                              [&](const fs::path& file) {
                                  if (file.filename() == "a.jpg") appended = append(file, "more");
                              },
                          .before_second_listing = {}};
    const auto inventory = scan_folder_inventory(root, hooks);
    EXPECT_EQ(appended, !kWritersRefusedWhileRead);
    if (kWritersRefusedWhileRead) {
        EXPECT_EQ(names_of(inventory), (std::vector<std::string>{"a.jpg", "b.jpg"}));
        EXPECT_TRUE(inventory.issues.empty()) << issue_lines(inventory);
        return;
    }
    EXPECT_EQ(names_of(inventory), std::vector<std::string>{"b.jpg"});
    ASSERT_EQ(codes_of(inventory), std::vector<std::string>{"FILE_UNREADABLE"});
    EXPECT_EQ(inventory.issues[0].message, kSourceChangedDuringScan);
}

TEST(CataloguePathKey, AnotherWrittenFormOfTheSamePathHasTheSameKey) {
    TempDir dir;
    dir.write("Mariage/Rushes/IMG.JPG", "x");
    const fs::path plain = dir / "Mariage" / "Rushes" / "IMG.JPG";
    const fs::path other = platform::path_of_bytes(platform::path_bytes(dir.path()) + "/./Mariage//Rushes/./IMG.JPG");
    EXPECT_TRUE(same_catalogue_path(plain, other));
    EXPECT_FALSE(same_catalogue_path(plain, dir / "Mariage" / "Rushes2" / "IMG.JPG"));
}

// Folded keys make one file of every letter case of its path, as Windows does; kept keys tell the
// spellings apart. The names below the temporary folder name nothing, so that no system's own
// resolution of an existing path spells them for the keys.
TEST(CataloguePathKey, LetterCaseIsFoldedOnlyByTheFoldingRule) {
    TempDir dir;
    const fs::path written = dir / "Absent" / "Rushes" / "IMG.JPG";
    const fs::path respelled = dir / "ABSENT" / "rushes" / "img.jpg";
    EXPECT_EQ(catalogue_path_key(written, LetterCase::folded), catalogue_path_key(respelled, LetterCase::folded));
    EXPECT_NE(catalogue_path_key(written, LetterCase::kept), catalogue_path_key(respelled, LetterCase::kept));
    const std::string kept = catalogue_path_key(written, LetterCase::kept);
    EXPECT_TRUE(kept.ends_with("IMG.JPG") && kept.contains("Absent") && kept.contains("Rushes")) << kept;
}

// The keys follow the system: where "Rushes" and "rushes" are two folders, their files are two files;
// where they are one folder, its files are found under either spelling.
TEST(CataloguePathKey, TheSystemsOwnRuleDecidesWhetherCaseCounts) {
    TempDir dir;
    dir.write("w/Rushes/a.jpg", "A");
#if defined(_WIN32)
    EXPECT_TRUE(same_catalogue_path(dir / "w" / "Rushes" / "a.jpg", dir / "w" / "rushes" / "A.JPG"));
#else
    dir.write("w/rushes/a.jpg", "a");
    EXPECT_FALSE(same_catalogue_path(dir / "w" / "Rushes" / "a.jpg", dir / "w" / "rushes" / "a.jpg"));
    EXPECT_FALSE(same_catalogue_path(dir / "w" / "Rushes", dir / "w" / "rushes"));
#endif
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
    const std::string base = platform::path_bytes(dir.path());
    for (const std::string& root : {base + "/rushs", base + "/rushs/", base + "/./rushs//"}) {
        const auto inventory = scan_folder_inventory(platform::path_of_bytes(root));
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
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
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
    EXPECT_EQ(inventory.issues[0].path, platform::display_path(root / "sous" / "b.jpg"));
}

// A file's key taken through its folder's key is the key of its whole path, under either rule of
// letter case and in every written form: letter case, composed and decomposed accents, "." and ".."
// parts, doubled separators, a sigma at either side of a separator, a missing file or folder, a name
// that is not UTF-8.
TEST(CataloguePathKey, KeysTakenOncePerFolderAreTheKeysOfTheWholePaths) {
    TempDir dir;
    const std::string base = platform::path_bytes(dir.path());
    dir.write("Mariage/Rushes/IMG.JPG", "x");
    dir.write("Mariage/Rushes/e\u0301te\u0301.jpg", "nfd");
    dir.write("Mariage/Rushes/\u00e9t\u00e9.jpg", "nfc");
    dir.write("Mariage/ΟΔΥΣΣΕΥΣ/ΣΟΦΙΑΣ.JPG", "sigma");
#if !defined(_WIN32)
    // Windows names are UTF-16: bytes that are not UTF-8 name nothing there.
    dir.write("Mariage/Rushes/nom\xff.jpg", "latin-1");
#endif
    std::vector<std::string> paths = {
        base + "/Mariage/Rushes/IMG.JPG",
        base + "/MARIAGE/rushes/img.jpg",
        base + "/./Mariage//Rushes/./IMG.JPG",
        base + "/Mariage/Rushes/../Rushes/IMG.JPG",
        base + "/Mariage/Rushes/e\u0301te\u0301.jpg",
        base + "/Mariage/Rushes/\u00e9t\u00e9.jpg",
        base + "/Mariage/\u00c9T\u00c9/\u00c9T\u00c9.JPG",
        base + "/Mariage/ΟΔΥΣΣΕΥΣ/ΣΟΦΙΑΣ.JPG",
        base + "/Mariage/ΟΔΥΣΣΕΥΣ/Σ",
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
#if !defined(_WIN32)
    paths.push_back(base + "/Mariage/Rushes/nom\xff.jpg");
#endif
    for (const LetterCase letter_case : {LetterCase::kept, LetterCase::folded}) {
        CataloguePathKeys keys(letter_case);
        for (const std::string& path : paths) {
            EXPECT_EQ(keys.key_of(path), catalogue_path_key(platform::path_of_bytes(path), letter_case)) << path;
        }
        if (letter_case == LetterCase::folded) {
            EXPECT_EQ(keys.key_of(base + "/Mariage/Rushes/IMG.JPG"), keys.key_of(base + "/MARIAGE/rushes/img.jpg"));
        }
        EXPECT_NE(keys.key_of(paths[4]), keys.key_of(paths[5]));  // no Unicode normalisation
    }
    // Without a rule given, the system's.
    CataloguePathKeys keys;
    for (const std::string& path : paths) {
        EXPECT_EQ(keys.key_of(path), catalogue_path_key(platform::path_of_bytes(path))) << path;
    }
}

// The one form in which the keys differ: a file turned into a link after it was read keeps the key
// of the file that was read, where the whole path's key would name the link's target.
TEST(CataloguePathKey, AFileSwappedForALinkKeepsTheKeyOfItsOwnPath) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    TempDir dir;
    TempDir outside;
    dir.write("rushs/a.jpg", "a");
    const auto elsewhere = outside.write("b.jpg", "b");
    fs::create_symlink(elsewhere, dir / "rushs" / "b.jpg");
    CataloguePathKeys keys;
    EXPECT_EQ(keys.key_of(platform::path_bytes(dir / "rushs" / "b.jpg")), catalogue_path_key(dir / "rushs") + "/b.jpg");
    EXPECT_EQ(catalogue_path_key(dir / "rushs" / "b.jpg"), catalogue_path_key(elsewhere));
}

}  // namespace
}  // namespace zv::core

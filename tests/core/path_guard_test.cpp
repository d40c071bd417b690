/*
 * Tests the path guard, which checks path text and opens paths one component at a time so that
 * links, offline placeholders, special files and reserved Windows names are refused.
 * check_path_syntax validates a path and folds it into an absolute form, and refuse_linked_path
 * inspects each existing component. open_directory_chain and OutputRoot hold one handle per
 * folder, so later opens go through handles rather than path text, and open_regular_file builds on
 * such a chain for a single file. The last group compares canonical paths to keep a destination
 * apart from its source and paths inside a root. Offline entries are simulated by installing an
 * attribute source that marks one file identity offline.
 */
#include "core/path_guard.hpp"

#include "core/file_fixtures.hpp"
#include "platform/path_text.hpp"
#include "support/handle_reading.hpp"
#include "support/privileges.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iostream>
#include <set>
#include <vector>

namespace zv::core {
namespace {

namespace fs = std::filesystem;
using platform::IoErrorKind;
using platform::OpenMode;
using zv::test::holds_without_privileges;
using zv::test::read_all;

// Expected refusal texts; the last three are followed by the offending name or path.
constexpr std::string_view kParentRefused = "Chemin vide ou traversée parent refusée";
constexpr std::string_view kNameRefused = "Nom Windows ambigu ou réservé refusé : ";
constexpr std::string_view kLinkRefused = "Lien, jonction ou fichier hors ligne refusé : ";
constexpr std::string_view kFolderRefused = "Répertoire ou jonction refusé : ";

// Refusals are compared as rendered text, which includes the name or path they concern.
std::string text_of(const IoError& error) { return platform::error_text(error); }

// A path as the guard's refusals show it: in the system's own separators.
std::string refused_path_text(fs::path path) { return platform::display_path(path.make_preferred()); }

// Marks exactly one file or folder as offline, matched by the identity read when it is
// constructed, so the guard's offline check can be exercised on any file system.
class OfflineInodes final : public platform::OfflineAttributeSource {
public:
    explicit OfflineInodes(const fs::path& path) {
        // Folders and files need different open modes before their identity can be read.
        const auto mode = fs::is_directory(path) ? OpenMode::open_folder : OpenMode::read_existing_file;
        const auto opened = platform::nt_open_path(path, mode);
        EXPECT_TRUE(opened.has_value()) << path;
        if (!opened) {
            // On failure identity_ stays default-constructed and the EXPECT has already failed the
            // test.
            return;
        }
        if (const auto attributes = platform::handle_attributes(*opened)) {
            identity_ = attributes->identity;
        }
    }
    bool is_offline(const platform::FileIdentity& identity) const override { return identity == identity_; }

private:
    platform::FileIdentity identity_;
};

// ---- syntax ---------------------------------------------------------------------------------

TEST(PathSyntaxTest, ReservedAndAmbiguousNamesAreRefusedByName) {
    // Each name is refused whatever follows it: device names with an extension or a trailing
    // space, COM with a superscript digit, console names, names ending in a dot or space, a
    // control character, and characters Windows forbids in names.
    std::vector<std::string> refused = {"con.jpg", "nul .txt", "LPT9",  "com\u00B2.raw", "CONOUT$", "CON", "nul.txt",
                                        "COM1",    "aux",      "name.", "name ",         "a\tb",    "a*b", "a?b",
                                        "a|b",     "a<b",      "a>b",   "a\"b",          "a:b"};
#if !defined(_WIN32)
    refused.emplace_back("a\\b");  // on Windows a backslash separates two names instead
#endif
    for (const std::string& name : refused) {
        // One text: on Windows "a:b" joined as a path of its own would name drive a:.
        const auto checked = check_path_syntax(test::utf8_path("/Photos/" + name + "/x.jpg"));
        ASSERT_FALSE(checked.has_value()) << name;
        EXPECT_EQ(checked.error().kind(), IoErrorKind::invalid_input) << name;
        // The refusal names only the offending component, not the whole path.
        EXPECT_EQ(text_of(checked.error()), std::string(kNameRefused) + name);
    }
    // Near misses pass: COM0, LPT10 and COM with a superscript four are not device names, and a
    // device name inside a longer name or after a dot is allowed.
    for (const char* name : {"COM0", "console.txt", ".con", "a.b.c", "LPT10", "COM\u2074", "été.jpg"}) {
        EXPECT_TRUE(check_path_syntax(fs::path("/Photos") / test::utf8_path(name)).has_value()) << name;
    }
}

TEST(PathSyntaxTest, EmptyPathAndParentReferencesAreRefused) {
    // A '..' anywhere, even at the end or after a reserved name, gives the parent refusal, so that
    // check precedes the name check; the empty path gets the same text.
    for (const char* path : {"", "/Photos/../Export", "../Export", "/Photos/con/..", "a/.."}) {
        const auto checked = check_path_syntax(path);
        ASSERT_FALSE(checked.has_value()) << path;
        EXPECT_EQ(text_of(checked.error()), kParentRefused) << path;
    }
}

// A name that no Unicode text spells: bytes that are not UTF-8 on Linux, an unpaired surrogate on
// Windows.
TEST(PathSyntaxTest, NameThatIsNotUnicodeIsRefused) {
#if defined(_WIN32)
    const auto checked = check_path_syntax(fs::path(L"/Photos/\xD800.jpg"));
#else
    const auto checked = check_path_syntax("/Photos/\xFF.jpg");
#endif
    ASSERT_FALSE(checked.has_value());
    // Both platforms give the same text.
    EXPECT_EQ(text_of(checked.error()), "Nom Windows Unicode invalide");
}

TEST(PathSyntaxTest, ResultIsAbsoluteWithDotsAndSeparatorsFolded) {
    // On Windows a path from the root lies on the current folder's drive.
    EXPECT_EQ(*check_path_syntax("/Photos//./Juin/"), fs::current_path().root_name() / "/Photos/Juin");
    // A relative path is joined to the current folder, with '.' dropped.
    EXPECT_EQ(*check_path_syntax("Juin/./a.jpg"), fs::current_path() / "Juin/a.jpg");
}

TEST(PathComparisonTest, ComponentWise) {
    // Equality and prefixes compare whole components: trailing and doubled separators do not
    // matter, letter case does, and /Cartes/AB does not start with /Cartes/A.
    EXPECT_TRUE(paths_equal("/Cartes/A/", "/Cartes//A"));
    EXPECT_FALSE(paths_equal("/Cartes/A", "/Cartes/a"));
    EXPECT_TRUE(path_starts_with("/Cartes/A/x", "/Cartes/A"));
    EXPECT_TRUE(path_starts_with("/Cartes/A", "/Cartes/A/"));
    EXPECT_FALSE(path_starts_with("/Cartes/AB", "/Cartes/A"));
    EXPECT_FALSE(path_starts_with("/Cartes", "/Cartes/A"));
}

// ---- links ------------------------------------------------------------------------------------

class PathGuardTest : public testing::Test {
protected:
    // A folder at or below the test's folder, opened as a tool opens one below its output root,
    // missing folders created.
    IoResult<DirectoryChain> open_below_temp(const fs::path& folder) const {
        // The root is pinned at the test folder, so every folder these tests open lies at or below
        // it.
        const auto root = OutputRoot::pin(temp_.path(), false);
        if (!root) {
            return std::unexpected(root.error());
        }
        return root->open_folder(folder, true);
    }

    test::TempDir temp_;
};

TEST_F(PathGuardTest, LinkAtEveryPositionIsRefusedNamingItsLeadingPart) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    // Four layouts put a link at the first, second, third and last position of a path; a fifth
    // case shows that a missing tail after a link is still refused at the link.
    temp_.write("real/b/c/file.jpg", "x");
    fs::create_directory_symlink(temp_ / "real", temp_ / "l1");
    fs::create_directories(temp_ / "p2");
    fs::create_directory_symlink(temp_ / "real/b", temp_ / "p2/l2");
    fs::create_directories(temp_ / "p3/b");
    fs::create_directory_symlink(temp_ / "real/b/c", temp_ / "p3/b/l3");
    fs::create_directories(temp_ / "p4/b/c");
    fs::create_symlink(temp_ / "real/b/c/file.jpg", temp_ / "p4/b/c/l4.jpg");

    const struct {
        fs::path path;
        fs::path link;
    } cases[] = {
        {temp_ / "l1/b/c/file.jpg", temp_ / "l1"},       {temp_ / "p2/l2/c/file.jpg", temp_ / "p2/l2"},
        {temp_ / "p3/b/l3/file.jpg", temp_ / "p3/b/l3"}, {temp_ / "p4/b/c/l4.jpg", temp_ / "p4/b/c/l4.jpg"},
        {temp_ / "l1/missing/tail", temp_ / "l1"},
    };
    for (const auto& c : cases) {
        const auto checked = refuse_linked_path(c.path);
        ASSERT_FALSE(checked.has_value()) << c.path;
        EXPECT_EQ(checked.error().kind(), IoErrorKind::permission_denied);
        // Each refusal carries the path up to and including the link, not the full path.
        EXPECT_EQ(text_of(checked.error()), std::string(kLinkRefused) + c.link.string());
    }
    // The same file reached through real folders passes.
    EXPECT_TRUE(refuse_linked_path(temp_ / "real/b/c/file.jpg").has_value());
}

TEST_F(PathGuardTest, MissingTailPasses) {
    fs::create_directories(temp_ / "Export");
    // Components that do not exist are not inspected, so a missing tail passes, even below a
    // regular file.
    EXPECT_TRUE(refuse_linked_path(temp_ / "Export/Juin/Mariage").has_value());
    temp_.write("Export/file.jpg", "x");
    EXPECT_TRUE(refuse_linked_path(temp_ / "Export/file.jpg/below").has_value());
}

TEST_F(PathGuardTest, OfflineEntryIsRefusedLikeALink) {
    const auto cloud = temp_.write("Cloud/photo.jpg", "x");
    // The file counts as offline only while this scoped source lives.
    const platform::ScopedOfflineAttributeSource offline(std::make_shared<OfflineInodes>(cloud));
    const auto checked = refuse_linked_path(cloud);
    ASSERT_FALSE(checked.has_value());
    // An offline placeholder gets the link refusal, with its path in native separators.
    EXPECT_EQ(text_of(checked.error()), std::string(kLinkRefused) + refused_path_text(cloud));
}

// ---- pinned chains ---------------------------------------------------------------------------

TEST_F(PathGuardTest, ChainCreatesMissingFoldersAndHoldsOneHandlePerFolder) {
    fs::create_directories(temp_ / "Export");
    const fs::path target = temp_ / "Export/Juin/Mariage";
    const auto chain = open_below_temp(target);
    ASSERT_TRUE(chain.has_value());
    EXPECT_TRUE(fs::is_directory(target));
    // The root, every folder of the temporary path, then Export, Juin and Mariage.
    const auto names = target.relative_path();
    // One handle per component of the relative path plus one for the root: for
    // /tmp/x/Export/Juin/Mariage that is 1 + 5 = 6.
    const auto depth = 1 + static_cast<std::size_t>(std::distance(names.begin(), names.end()));
    EXPECT_EQ(chain->size(), depth);
    EXPECT_EQ(chain->path(), target);

    // open_directory_chain alone creates nothing: a missing folder is not_found and stays missing.
    const auto missing = open_directory_chain(temp_ / "Export/Juillet");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), IoErrorKind::not_found);
    EXPECT_FALSE(fs::exists(temp_ / "Export/Juillet"));
}

TEST_F(PathGuardTest, OutputRootOpensOnlyFoldersAtOrBelowItself) {
    fs::create_directories(temp_ / "Livraison");
    const auto root = OutputRoot::pin(temp_ / "Livraison", false);
    ASSERT_TRUE(root.has_value());
    // Beside the root, or above it: refused before anything is made.
    for (const fs::path& outside : {temp_ / "Autre/Album", temp_.path(), temp_ / "Livraison2/Album"}) {
        const auto chain = root->open_folder(outside, true);
        ASSERT_FALSE(chain.has_value()) << outside;
        // Livraison2 shares a text prefix with Livraison but is a sibling, so it is refused too.
        EXPECT_EQ(text_of(chain.error()), std::string(kFolderRefused) + refused_path_text(outside));
    }
    EXPECT_FALSE(fs::exists(temp_ / "Autre"));
    EXPECT_FALSE(fs::exists(temp_ / "Livraison2"));
    const auto inside = root->open_folder(temp_ / "Livraison/01_CEREMONIE", true);
    ASSERT_TRUE(inside.has_value()) << text_of(inside.error());
    EXPECT_TRUE(fs::is_directory(temp_ / "Livraison/01_CEREMONIE"));
}

TEST_F(PathGuardTest, OutputRootOpensNothingOnceItsNameLeadsToAnotherFolder) {
    ZV_SKIP_ON_WINDOWS("a held folder cannot be renamed there, so its name cannot lead elsewhere");
    fs::create_directories(temp_ / "Livraison");
    const auto root = OutputRoot::pin(temp_ / "Livraison", false);
    ASSERT_TRUE(root.has_value());
    // The pinned folder is renamed away and a new folder takes its name; the root's handle still
    // holds the old one, so opening by name is refused with folder_changed and nothing is made in
    // either folder.
    fs::rename(temp_ / "Livraison", temp_ / "Ancienne");
    fs::create_directories(temp_ / "Livraison");
    const auto swapped = root->open_folder(temp_ / "Livraison/01_CEREMONIE", true);
    ASSERT_FALSE(swapped.has_value());
    EXPECT_EQ(text_of(swapped.error()), text_of(platform::folder_changed()));
    EXPECT_FALSE(fs::exists(temp_ / "Livraison/01_CEREMONIE"));
    EXPECT_FALSE(fs::exists(temp_ / "Ancienne/01_CEREMONIE"));
    // Gone altogether: it is not made again under its name.
    fs::remove(temp_ / "Livraison");
    const auto gone = root->open_folder(temp_ / "Livraison/01_CEREMONIE", true);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind(), IoErrorKind::not_found);
    EXPECT_FALSE(fs::exists(temp_ / "Livraison"));
}

TEST_F(PathGuardTest, ChainRefusesALinkAtEveryPositionAndAFileInPlaceOfAFolder) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    fs::create_directories(temp_ / "real/b/c");
    fs::create_directory_symlink(temp_ / "real", temp_ / "l1");
    fs::create_directories(temp_ / "p2");
    fs::create_directory_symlink(temp_ / "real/b", temp_ / "p2/l2");
    // Both the plain chain and the creating chain below the root must refuse a link at the first
    // and at a middle position, and creation must not pass through it.
    for (const bool create : {false, true}) {
        const struct {
            fs::path path;
            fs::path link;
        } cases[] = {
            {temp_ / "l1", temp_ / "l1"}, {temp_ / "l1/b/c", temp_ / "l1"}, {temp_ / "p2/l2/c", temp_ / "p2/l2"}};
        for (const auto& c : cases) {
            const auto chain = create ? open_below_temp(c.path) : open_directory_chain(c.path);
            ASSERT_FALSE(chain.has_value()) << c.path;
            EXPECT_EQ(chain.error().kind(), IoErrorKind::permission_denied);
            // Chains report the link with the folder refusal text.
            EXPECT_EQ(text_of(chain.error()), std::string(kFolderRefused) + c.link.string());
        }
    }
    temp_.write("file.jpg", "x");
    // A regular file where a folder is needed gives not_a_directory, and creation leaves the file
    // as it is.
    const auto chain = open_below_temp(temp_ / "file.jpg/sub");
    ASSERT_FALSE(chain.has_value());
    EXPECT_EQ(chain.error().kind(), IoErrorKind::not_a_directory);
    EXPECT_TRUE(fs::is_regular_file(temp_ / "file.jpg"));
}

TEST_F(PathGuardTest, ChainRefusesAnOfflineFolder) {
    fs::create_directories(temp_ / "Cloud/Juin");
    // Only Cloud is marked offline, so the chain is refused at Cloud even though Juin itself is
    // online.
    const platform::ScopedOfflineAttributeSource offline(std::make_shared<OfflineInodes>(temp_ / "Cloud"));
    const auto chain = open_directory_chain(temp_ / "Cloud/Juin");
    ASSERT_FALSE(chain.has_value());
    EXPECT_EQ(text_of(chain.error()), std::string(kFolderRefused) + refused_path_text(temp_ / "Cloud"));
}

TEST_F(PathGuardTest, PinnedFolderIsReachedThroughItsHandleAfterALinkIsSwappedIn) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    temp_.write("Cartes/A/photo.jpg", "pinned");
    temp_.write("Ailleurs/photo.jpg", "decoy");
    const auto chain = open_directory_chain(temp_ / "Cartes/A");
    ASSERT_TRUE(chain.has_value());
    // After pinning, the path is redirected: Cartes is renamed and a link named Cartes points at
    // the decoy folder.
    fs::rename(temp_ / "Cartes", temp_ / "Renamed");
    fs::create_directory_symlink(temp_ / "Ailleurs", temp_ / "Cartes");

    // Opening relative to the held folder handle still reaches the original file, not the decoy.
    const auto file = platform::open_at(chain->folder(), "photo.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(read_all(*file), "pinned");
    // The path text, resolved again, now meets the link and is refused.
    EXPECT_FALSE(open_regular_file(temp_ / "Cartes/A/photo.jpg", OpenMode::read_existing_file).has_value());
}

TEST_F(PathGuardTest, ChainCannotCreateInsideAReadOnlyFolder) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: "
                 << "Unix permissions and a child without root's rights; Wine maps permissions only in part";
#else
    // The check runs in a child without root's rights, which could otherwise write into the
    // read-only folder; both the creating chain and create_pinned_directory must fail with
    // permission_denied.
    const fs::path target = zv::test::make_read_only_folder(temp_.path(), "locked") / "new";
    EXPECT_TRUE(holds_without_privileges([&] {
        const auto chain = open_below_temp(target);
        const auto created = create_pinned_directory(target);
        return !chain && chain.error().kind() == IoErrorKind::permission_denied && !created &&
               created.error().kind() == IoErrorKind::permission_denied;
    }));
    EXPECT_FALSE(fs::exists(target));
#endif
}

TEST_F(PathGuardTest, CreatePinnedDirectoryMakesOnlyANewFolder) {
    // create_pinned_directory makes the last component itself and returns it pinned under its
    // path.
    const auto created = create_pinned_directory(temp_ / "Session");
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(fs::is_directory(temp_ / "Session"));
    EXPECT_EQ(created->path(), temp_ / "Session");

    temp_.write("Existing/keep.jpg", "kept");
    // An existing folder gives already_exists and keeps its contents; a missing parent gives
    // not_found and is not created.
    const auto existing = create_pinned_directory(temp_ / "Existing");
    ASSERT_FALSE(existing.has_value());
    EXPECT_EQ(existing.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(temp_ / "Existing/keep.jpg"), "kept");

    const auto missing_parent = create_pinned_directory(temp_ / "Absent/Session");
    ASSERT_FALSE(missing_parent.has_value());
    EXPECT_EQ(missing_parent.error().kind(), IoErrorKind::not_found);

    // The file system root has no parent to be made in, so it gets its own refusal text.
    const auto root = create_pinned_directory("/");
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(text_of(root.error()), "Parent absent");
}

// ---- safe open --------------------------------------------------------------------------------

TEST_F(PathGuardTest, SafeOpenReadsAPlainFileWithItsFolderPinned) {
    const auto path = temp_.write("Cartes/photo.jpg", "content");
    // The result holds the file handle, the file's path and the chain of its parent folder.
    const auto pinned = open_regular_file(path, OpenMode::read_existing_file);
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ(read_all(pinned->file()), "content");
    EXPECT_EQ(pinned->path(), path);
    EXPECT_EQ(pinned->chain().path(), temp_ / "Cartes");
}

TEST_F(PathGuardTest, SafeOpenRefusesSpecialFilesLinksAndPlaceholders) {
    const auto cloud = temp_.write("cloud.jpg", "x");
    const platform::ScopedOfflineAttributeSource offline(std::make_shared<OfflineInodes>(cloud));

    struct Case {
        fs::path path;
        std::string expected;
    };
    // The offline placeholder and the reserved name are refused on every platform; elsewhere a
    // FIFO and a device are refused as special files, a link by its path, and a folder and a
    // missing file with the system's own error text.
    std::vector<Case> cases = {
        {cloud, std::string(kLinkRefused) + refused_path_text(cloud)},
        {temp_ / "con.jpg", std::string(kNameRefused) + "con.jpg"},
    };
#if defined(_WIN32)
    // The system's own words for a folder and a missing file are in the user's language there.
    std::cout << "  Windows: no FIFO, no device file; " << test::kNoLinksHere << '\n';
#else
    ASSERT_EQ(mkfifo((temp_ / "pipe").c_str(), 0600), 0);
    const auto target = temp_.write("real.jpg", "x");
    fs::create_symlink(target, temp_ / "link.jpg");
    cases.push_back({temp_ / "pipe", "Fichier spécial ou lien refusé"});  // refused without waiting for a writer
    cases.push_back({"/dev/null", "Fichier spécial ou lien refusé"});
    cases.push_back({temp_ / "link.jpg", std::string(kLinkRefused) + (temp_ / "link.jpg").string()});
    cases.push_back({temp_.path(), "Is a directory (os error 21)"});
    cases.push_back({temp_ / "absent.jpg", "No such file or directory (os error 2)"});
#endif
    for (const auto& c : cases) {
        const auto pinned = open_regular_file(c.path, OpenMode::read_existing_file);
        ASSERT_FALSE(pinned.has_value()) << c.path;
        EXPECT_EQ(text_of(pinned.error()), c.expected) << c.path;
    }
}

TEST_F(PathGuardTest, SafeOpenRefusesAFileWithExtendedAttributes) {
    const auto marked = temp_.write("download.jpg", "x");
#if defined(_WIN32)
    if (!test::set_user_xattr(marked)) {
        GTEST_SKIP() << "Windows: no alternate data stream could be made (Wine makes a file named "
                        "\"download.jpg:zorvell.test\" instead); checked on a real Windows only";
    }
#else
    // If the temporary file system keeps no extended attributes (ENOTSUP) the test skips; any
    // other failure fails it.
    if (setxattr(marked.c_str(), "user.zone", "3", 1, 0) != 0) {
        ASSERT_EQ(errno, ENOTSUP);
        GTEST_SKIP() << "the temporary file system keeps no extended attributes";
    }
#endif
    const auto pinned = open_regular_file(marked, OpenMode::read_existing_file);
    ASSERT_FALSE(pinned.has_value());
    // A file with an extended attribute is refused with the same text as one with a Windows
    // alternate data stream.
    EXPECT_EQ(text_of(pinned.error()),
              "Flux alternatifs Windows : copie complète non prise en charge, original conservé");
}

// ---- canonical forms and pairs of paths ---------------------------------------------------------

TEST_F(PathGuardTest, LenientCanonicalFormResolvesTheExistingPartAndKeepsTheRest) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    fs::create_directories(temp_ / "Real");
    fs::create_directory_symlink(temp_ / "Real", temp_ / "Link");
    // Expected paths start from the canonical temporary folder, since the temporary path may
    // itself pass through a link.
    const fs::path real_temp = fs::canonical(temp_.path());
    // The existing part is resolved through the link, and the missing part Juin/Mariage is
    // appended as written, with '.' dropped.
    EXPECT_EQ(canonicalize_lenient(temp_ / "Link"), real_temp / "Real");
    EXPECT_EQ(canonicalize_lenient(temp_ / "Link/./Juin/Mariage"), real_temp / "Real/Juin/Mariage");
    EXPECT_EQ(canonicalize_lenient(temp_ / "Real/Été"), real_temp / "Real/Été");
    std::string folded_temp = real_temp.string();
    // The expected folded form lower-cases the ASCII temporary path; the test's own components
    // show non-ASCII letters folded too.
    std::transform(folded_temp.begin(), folded_temp.end(), folded_temp.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(folded_canonical_path(temp_ / "Real/ÉTÉ/STRASSE"), fs::path(folded_temp) / "real/été/strasse");
}

TEST_F(PathGuardTest, DestinationEqualToOrNestedWithTheSourceIsRefused) {
    fs::create_directories(temp_ / "Cartes/A");
    fs::create_directories(temp_ / "Cartes/AB");
    const struct {
        fs::path source;
        fs::path destination;
        bool refused;
    } cases[] = {
        {temp_ / "Cartes/A", temp_ / "Cartes/A", true},
        {temp_ / "Cartes/A", temp_ / "Cartes/A/", true},
        {temp_ / "Cartes/A", temp_ / "Cartes/A/Sauvegarde", true},
        {temp_ / "Cartes/A", temp_ / "cartes/a/Sauvegarde", true},  // case differences count as the same
        {temp_ / "Cartes/A", temp_ / "Cartes", true},
        {temp_ / "Cartes/A", "/", true},
        {temp_ / "Cartes/A/Sauvegarde", temp_ / "CARTES", true},
        {temp_ / "Cartes/A", temp_ / "Cartes/AB", false},
        {temp_ / "Cartes/AB", temp_ / "Cartes/A", false},
    };
    // Refused when either path equals or contains the other once case is folded, the file system
    // root included; Cartes/A and Cartes/AB are siblings despite the shared prefix.
    for (const auto& c : cases) {
        const auto checked = refuse_dest_equals_source(c.source, c.destination);
        EXPECT_EQ(checked.has_value(), !c.refused) << c.source << " -> " << c.destination;
        if (!checked) {
            EXPECT_EQ(checked.error(), "DEST_EQUALS_SOURCE");
        }
    }
}

TEST_F(PathGuardTest, LinkedSourceOrDestinationGivesTheLinkRefusal) {
    ZV_SKIP_ON_WINDOWS(test::kNoLinksHere);
    fs::create_directories(temp_ / "Cartes/A");
    fs::create_directories(temp_ / "Disque");
    fs::create_directory_symlink(temp_ / "Disque", temp_ / "Raccourci");
    // A link in the destination is refused with the link's own path, and a '..' with the parent
    // text, in place of the comparison result.
    const auto through_link = refuse_dest_equals_source(temp_ / "Cartes/A", temp_ / "Raccourci/Sauvegarde");
    ASSERT_FALSE(through_link.has_value());
    EXPECT_EQ(through_link.error(), std::string(kLinkRefused) + (temp_ / "Raccourci").string());
    const auto bad_name = refuse_dest_equals_source(temp_ / "Cartes/A", temp_ / "Disque/..");
    ASSERT_FALSE(bad_name.has_value());
    EXPECT_EQ(bad_name.error(), kParentRefused);
}

TEST_F(PathGuardTest, PathsOutsideTheRootAreRefused) {
    fs::create_directories(temp_ / "Source/Juin");
    temp_.write("Source/Juin/a.jpg", "x");
    temp_.write("Other/b.jpg", "x");
    const fs::path root = temp_ / "Source";
    struct Case {
        std::vector<fs::path> paths;
        bool passes;
    };
    // An empty list passes, as does the root itself; one outside path, a '..' that climbs out, or
    // a sibling whose name starts with the root's fails the whole call.
    std::vector<Case> cases = {
        {{}, true},
        {{root}, true},
        {{root / "Juin/a.jpg", root / "Juin/new.jpg"}, true},
        {{root / "Juin/a.jpg", temp_ / "Other/b.jpg"}, false},
        {{root / "Juin/../../Other/b.jpg"}, false},
        {{temp_ / "SourceX/a.jpg"}, false},
    };
#if defined(_WIN32)
    std::cout << "  Windows: the case of a link inside the root is left out: " << test::kNoLinksHere << '\n';
#else
    fs::create_symlink(temp_ / "Other/b.jpg", temp_ / "Source/link.jpg");
    // A link inside the root that points outside is refused too.
    cases.push_back({{root / "link.jpg"}, false});
#endif
    for (const auto& c : cases) {
        const auto checked = refuse_paths_outside_root(root, c.paths);
        EXPECT_EQ(checked.has_value(), c.passes) << testing::PrintToString(c.paths);
        if (!checked) {
            EXPECT_EQ(checked.error(), "PATH_OUTSIDE_SOURCE");
        }
    }
    const std::vector<fs::path> none;
    // With no paths to check, even a missing root passes.
    EXPECT_TRUE(refuse_paths_outside_root(temp_ / "does/not/exist", none).has_value());
}

}  // namespace
}  // namespace zv::core

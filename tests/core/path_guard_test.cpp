#include "core/path_guard.hpp"

#include "support/handle_reading.hpp"
#include "support/privileges.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>

namespace zv::core {
namespace {

namespace fs = std::filesystem;
using platform::IoErrorKind;
using platform::OpenMode;
using zv::test::holds_without_privileges;
using zv::test::read_all;

constexpr std::string_view kParentRefused = "Chemin vide ou traversée parent refusée";
constexpr std::string_view kNameRefused = "Nom Windows ambigu ou réservé refusé : ";
constexpr std::string_view kLinkRefused = "Lien, jonction ou fichier hors ligne refusé : ";
constexpr std::string_view kFolderRefused = "Répertoire ou jonction refusé : ";

std::string text_of(const IoError& error) { return platform::error_text(error); }

class OfflineInodes final : public platform::OfflineAttributeSource {
public:
    explicit OfflineInodes(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        inode_ = info.st_ino;
    }
    bool is_offline(const platform::FileIdentity& identity) const override { return identity.inode == inode_; }

private:
    std::uint64_t inode_ = 0;
};

// ---- syntax ---------------------------------------------------------------------------------

TEST(PathSyntaxTest, ReservedAndAmbiguousNamesAreRefusedByName) {
    const char* refused[] = {"con.jpg", "nul .txt", "LPT9",  "com\u00B2.raw", "CONOUT$", "CON", "nul.txt",
                             "COM1",    "aux",      "name.", "name ",         "a\tb",    "a*b", "a?b",
                             "a|b",     "a<b",      "a>b",   "a\"b",          "a:b",     "a\\b"};
    for (const std::string name : refused) {
        const auto checked = check_path_syntax(fs::path("/Photos") / name / "x.jpg");
        ASSERT_FALSE(checked.has_value()) << name;
        EXPECT_EQ(checked.error().kind(), IoErrorKind::invalid_input) << name;
        EXPECT_EQ(text_of(checked.error()), std::string(kNameRefused) + name);
    }
    for (const char* name : {"COM0", "console.txt", ".con", "a.b.c", "LPT10", "COM\u2074", "été.jpg"}) {
        EXPECT_TRUE(check_path_syntax(fs::path("/Photos") / name).has_value()) << name;
    }
}

TEST(PathSyntaxTest, EmptyPathAndParentReferencesAreRefused) {
    for (const char* path : {"", "/Photos/../Export", "../Export", "/Photos/con/..", "a/.."}) {
        const auto checked = check_path_syntax(path);
        ASSERT_FALSE(checked.has_value()) << path;
        EXPECT_EQ(text_of(checked.error()), kParentRefused) << path;
    }
}

TEST(PathSyntaxTest, NameThatIsNotUnicodeIsRefused) {
    const auto checked = check_path_syntax("/Photos/\xFF.jpg");
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(text_of(checked.error()), "Nom Windows Unicode invalide");
}

TEST(PathSyntaxTest, ResultIsAbsoluteWithDotsAndSeparatorsFolded) {
    EXPECT_EQ(*check_path_syntax("/Photos//./Juin/"), fs::path("/Photos/Juin"));
    EXPECT_EQ(*check_path_syntax("Juin/./a.jpg"), fs::current_path() / "Juin/a.jpg");
}

TEST(PathComparisonTest, ComponentWise) {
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
    test::TempDir temp_;
};

TEST_F(PathGuardTest, LinkAtEveryPositionIsRefusedNamingItsLeadingPart) {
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
        EXPECT_EQ(text_of(checked.error()), std::string(kLinkRefused) + c.link.string());
    }
    EXPECT_TRUE(refuse_linked_path(temp_ / "real/b/c/file.jpg").has_value());
}

TEST_F(PathGuardTest, MissingTailPasses) {
    fs::create_directories(temp_ / "Export");
    EXPECT_TRUE(refuse_linked_path(temp_ / "Export/Juin/Mariage").has_value());
    temp_.write("Export/file.jpg", "x");
    EXPECT_TRUE(refuse_linked_path(temp_ / "Export/file.jpg/below").has_value());
}

TEST_F(PathGuardTest, OfflineEntryIsRefusedLikeALink) {
    const auto cloud = temp_.write("Cloud/photo.jpg", "x");
    const platform::ScopedOfflineAttributeSource offline(std::make_shared<OfflineInodes>(cloud));
    const auto checked = refuse_linked_path(cloud);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(text_of(checked.error()), std::string(kLinkRefused) + cloud.string());
}

// ---- pinned chains ---------------------------------------------------------------------------

TEST_F(PathGuardTest, ChainCreatesMissingFoldersAndHoldsOneHandlePerFolder) {
    fs::create_directories(temp_ / "Export");
    const fs::path target = temp_ / "Export/Juin/Mariage";
    const auto chain = open_directory_chain(target, true);
    ASSERT_TRUE(chain.has_value());
    EXPECT_TRUE(fs::is_directory(target));
    // The root, every folder of the temporary path, then Export, Juin and Mariage.
    const auto depth = static_cast<std::size_t>(std::distance(target.begin(), target.end()));
    EXPECT_EQ(chain->size(), depth);
    EXPECT_EQ(chain->path(), target);

    const auto missing = open_directory_chain(temp_ / "Export/Juillet", false);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), IoErrorKind::not_found);
    EXPECT_FALSE(fs::exists(temp_ / "Export/Juillet"));
}

TEST_F(PathGuardTest, ChainRefusesALinkAtEveryPositionAndAFileInPlaceOfAFolder) {
    fs::create_directories(temp_ / "real/b/c");
    fs::create_directory_symlink(temp_ / "real", temp_ / "l1");
    fs::create_directories(temp_ / "p2");
    fs::create_directory_symlink(temp_ / "real/b", temp_ / "p2/l2");
    for (const bool create : {false, true}) {
        const struct {
            fs::path path;
            fs::path link;
        } cases[] = {
            {temp_ / "l1", temp_ / "l1"}, {temp_ / "l1/b/c", temp_ / "l1"}, {temp_ / "p2/l2/c", temp_ / "p2/l2"}};
        for (const auto& c : cases) {
            const auto chain = open_directory_chain(c.path, create);
            ASSERT_FALSE(chain.has_value()) << c.path;
            EXPECT_EQ(chain.error().kind(), IoErrorKind::permission_denied);
            EXPECT_EQ(text_of(chain.error()), std::string(kFolderRefused) + c.link.string());
        }
    }
    temp_.write("file.jpg", "x");
    const auto chain = open_directory_chain(temp_ / "file.jpg/sub", true);
    ASSERT_FALSE(chain.has_value());
    EXPECT_EQ(chain.error().kind(), IoErrorKind::not_a_directory);
    EXPECT_TRUE(fs::is_regular_file(temp_ / "file.jpg"));
}

TEST_F(PathGuardTest, ChainRefusesAnOfflineFolder) {
    fs::create_directories(temp_ / "Cloud/Juin");
    const platform::ScopedOfflineAttributeSource offline(std::make_shared<OfflineInodes>(temp_ / "Cloud"));
    const auto chain = open_directory_chain(temp_ / "Cloud/Juin", false);
    ASSERT_FALSE(chain.has_value());
    EXPECT_EQ(text_of(chain.error()), std::string(kFolderRefused) + (temp_ / "Cloud").string());
}

TEST_F(PathGuardTest, PinnedFolderIsReachedThroughItsHandleAfterALinkIsSwappedIn) {
    temp_.write("Cartes/A/photo.jpg", "pinned");
    temp_.write("Ailleurs/photo.jpg", "decoy");
    const auto chain = open_directory_chain(temp_ / "Cartes/A", false);
    ASSERT_TRUE(chain.has_value());
    fs::rename(temp_ / "Cartes", temp_ / "Renamed");
    fs::create_directory_symlink(temp_ / "Ailleurs", temp_ / "Cartes");

    const auto file = platform::open_at(chain->folder(), "photo.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(read_all(*file), "pinned");
    // The path text, resolved again, now meets the link and is refused.
    EXPECT_FALSE(open_regular_file(temp_ / "Cartes/A/photo.jpg", OpenMode::read_existing_file).has_value());
}

TEST_F(PathGuardTest, ChainCannotCreateInsideAReadOnlyFolder) {
    const fs::path target = zv::test::make_read_only_folder(temp_.path(), "locked") / "new";
    EXPECT_TRUE(holds_without_privileges([&] {
        const auto chain = open_directory_chain(target, true);
        const auto created = create_pinned_directory(target);
        return !chain && chain.error().kind() == IoErrorKind::permission_denied && !created &&
               created.error().kind() == IoErrorKind::permission_denied;
    }));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(PathGuardTest, CreatePinnedDirectoryMakesOnlyANewFolder) {
    const auto created = create_pinned_directory(temp_ / "Session");
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(fs::is_directory(temp_ / "Session"));
    EXPECT_EQ(created->path(), temp_ / "Session");

    temp_.write("Existing/keep.jpg", "kept");
    const auto existing = create_pinned_directory(temp_ / "Existing");
    ASSERT_FALSE(existing.has_value());
    EXPECT_EQ(existing.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(temp_ / "Existing/keep.jpg"), "kept");

    const auto missing_parent = create_pinned_directory(temp_ / "Absent/Session");
    ASSERT_FALSE(missing_parent.has_value());
    EXPECT_EQ(missing_parent.error().kind(), IoErrorKind::not_found);

    const auto root = create_pinned_directory("/");
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(text_of(root.error()), "Parent absent");
}

// ---- safe open --------------------------------------------------------------------------------

TEST_F(PathGuardTest, SafeOpenReadsAPlainFileWithItsFolderPinned) {
    const auto path = temp_.write("Cartes/photo.jpg", "content");
    const auto pinned = open_regular_file(path, OpenMode::read_existing_file);
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ(read_all(pinned->file()), "content");
    EXPECT_EQ(pinned->path(), path);
    EXPECT_EQ(pinned->chain().path(), temp_ / "Cartes");
}

TEST_F(PathGuardTest, SafeOpenRefusesSpecialFilesLinksAndPlaceholders) {
    ASSERT_EQ(mkfifo((temp_ / "pipe").c_str(), 0600), 0);
    const auto target = temp_.write("real.jpg", "x");
    fs::create_symlink(target, temp_ / "link.jpg");
    const auto cloud = temp_.write("cloud.jpg", "x");
    const platform::ScopedOfflineAttributeSource offline(std::make_shared<OfflineInodes>(cloud));

    const struct {
        fs::path path;
        std::string expected;
    } cases[] = {
        {temp_ / "pipe", "Fichier spécial ou lien refusé"},  // refused without waiting for a writer
        {"/dev/null", "Fichier spécial ou lien refusé"},
        {cloud, std::string(kLinkRefused) + cloud.string()},
        {temp_ / "link.jpg", std::string(kLinkRefused) + (temp_ / "link.jpg").string()},
        {temp_.path(), "Is a directory (os error 21)"},
        {temp_ / "absent.jpg", "No such file or directory (os error 2)"},
        {temp_ / "con.jpg", std::string(kNameRefused) + "con.jpg"},
    };
    for (const auto& c : cases) {
        const auto pinned = open_regular_file(c.path, OpenMode::read_existing_file);
        ASSERT_FALSE(pinned.has_value()) << c.path;
        EXPECT_EQ(text_of(pinned.error()), c.expected) << c.path;
    }
}

TEST_F(PathGuardTest, SafeOpenRefusesAFileWithExtendedAttributes) {
    const auto marked = temp_.write("download.jpg", "x");
    if (setxattr(marked.c_str(), "user.zone", "3", 1, 0) != 0) {
        ASSERT_EQ(errno, ENOTSUP);
        GTEST_SKIP() << "the temporary file system keeps no extended attributes";
    }
    const auto pinned = open_regular_file(marked, OpenMode::read_existing_file);
    ASSERT_FALSE(pinned.has_value());
    EXPECT_EQ(text_of(pinned.error()),
              "Flux alternatifs Windows : copie complète non prise en charge, original conservé");
}

// ---- canonical forms and pairs of paths ---------------------------------------------------------

TEST_F(PathGuardTest, LenientCanonicalFormResolvesTheExistingPartAndKeepsTheRest) {
    fs::create_directories(temp_ / "Real");
    fs::create_directory_symlink(temp_ / "Real", temp_ / "Link");
    const fs::path real_temp = fs::canonical(temp_.path());
    EXPECT_EQ(canonicalize_lenient(temp_ / "Link"), real_temp / "Real");
    EXPECT_EQ(canonicalize_lenient(temp_ / "Link/./Juin/Mariage"), real_temp / "Real/Juin/Mariage");
    EXPECT_EQ(canonicalize_lenient(temp_ / "Real/Été"), real_temp / "Real/Été");
    std::string folded_temp = real_temp.string();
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
    for (const auto& c : cases) {
        const auto checked = refuse_dest_equals_source(c.source, c.destination);
        EXPECT_EQ(checked.has_value(), !c.refused) << c.source << " -> " << c.destination;
        if (!checked) {
            EXPECT_EQ(checked.error(), "DEST_EQUALS_SOURCE");
        }
    }
}

TEST_F(PathGuardTest, LinkedSourceOrDestinationGivesTheLinkRefusal) {
    fs::create_directories(temp_ / "Cartes/A");
    fs::create_directories(temp_ / "Disque");
    fs::create_directory_symlink(temp_ / "Disque", temp_ / "Raccourci");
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
    fs::create_symlink(temp_ / "Other/b.jpg", temp_ / "Source/link.jpg");
    const fs::path root = temp_ / "Source";
    const struct {
        std::vector<fs::path> paths;
        bool passes;
    } cases[] = {
        {{}, true},
        {{root}, true},
        {{root / "Juin/a.jpg", root / "Juin/new.jpg"}, true},
        {{root / "Juin/a.jpg", temp_ / "Other/b.jpg"}, false},
        {{root / "link.jpg"}, false},
        {{root / "Juin/../../Other/b.jpg"}, false},
        {{temp_ / "SourceX/a.jpg"}, false},
    };
    for (const auto& c : cases) {
        const auto checked = refuse_paths_outside_root(root, c.paths);
        EXPECT_EQ(checked.has_value(), c.passes) << testing::PrintToString(c.paths);
        if (!checked) {
            EXPECT_EQ(checked.error(), "PATH_OUTSIDE_SOURCE");
        }
    }
    const std::vector<fs::path> none;
    EXPECT_TRUE(refuse_paths_outside_root(temp_ / "does/not/exist", none).has_value());
}

}  // namespace
}  // namespace zv::core

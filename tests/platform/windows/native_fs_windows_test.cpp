/*
 * Tests the Windows native file layer: opens relative to a held folder handle in each of the eight
 * modes, whole-path opens, rename and delete through handles, listing, attributes, flushes, the
 * alternate-stream check and the refusal of reparse points. Each test gets a fresh temporary
 * folder from the fixture and a handle to it from folder(), then makes its files through the layer
 * itself with create_private_file and write_handle, so every test also depends on creation
 * working. Results are checked by error kind, by raw OS code or by exact error text. Win32 calls
 * appear only to set up or observe state the layer cannot, such as named streams, symbolic links
 * and foreign readers.
 */
#if defined(_WIN32)

// The Windows side of the native file-system layer, run on Windows and under Wine. Where Wine does
// not give what Windows gives (reparse points inside and at the end of a path, named data streams,
// a rename refused without delete access), the test is skipped with its reason, which names the
// check that runs only on a real Windows: the skipped lines of the Wine log list them all.

#include "platform/native_fs.hpp"

#include "support/handle_reading.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

namespace zv::platform {
namespace {

namespace fs = std::filesystem;
using zv::test::read_all;

// The exact text the layer gives when a file mode meets a linked file. It is compared verbatim, so
// a change of wording in the layer must be made here too.
constexpr std::string_view kSpecialRefused = "Fichier spécial ou lien refusé";

// Wine runs on a Unix file system that knows no reparse points of Windows' own: which of them it
// offers is found out at run time.
constexpr std::string_view kNoWineLinks =
    "this system cannot make a symbolic link (Wine maps Unix links to reparse points only in part); "
    "the reparse-point refusals run on a real Windows";

// Wine's ntdll exports wine_get_version and Windows' does not. The result only decides whether a
// divergence is skipped, so on a real Windows the strict assertion always runs.
bool is_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// ASSERT inside a void helper returns from the helper only, not from the test, so a failed write
// is reported and the calling test goes on. A short write counts as a failure, because the count
// must equal the whole length.
void write_bytes(const Handle& file, std::string_view bytes) {
    const auto written = write_handle(file, std::as_bytes(std::span(bytes.data(), bytes.size())));
    ASSERT_TRUE(written.has_value()) << error_text(written.error());
    ASSERT_EQ(*written, bytes.size());
}

class NativeFsWindowsTest : public testing::Test {
protected:
    // Opens the temporary folder by path, giving a new handle on each call. On failure it reports
    // and returns an empty Handle, so the test's later calls fail instead of the test stopping
    // here.
    Handle folder() {
        auto held = nt_open_path(temp_.path(), OpenMode::open_folder);
        EXPECT_TRUE(held.has_value()) << error_text(held.error());
        return held ? std::move(*held) : Handle();
    }

    // A new file of the temporary folder, written through the layer itself.
    void make_file(const Handle& in, std::string_view name, std::string_view bytes) {
        // create_private_file refuses a name that exists (already_exists, see the mode table), so
        // each name a test makes must be new.
        auto file = open_at(in, name, OpenMode::create_private_file);
        ASSERT_TRUE(file.has_value()) << error_text(file.error());
        write_bytes(*file, bytes);
    }

    // Built before the constructor body runs and removed with the fixture, so no test sees
    // another's files.
    test::TempDir temp_;
};

// ---- the eight modes --------------------------------------------------------------------------

TEST_F(NativeFsWindowsTest, EachModeKeepsItsCreationRule) {
    // present.txt and dossier must exist before the table runs: they are the targets of the
    // "already exists" and "opens existing" cases.
    const Handle root = folder();
    make_file(root, "present.txt", "x");
    ASSERT_TRUE(open_at(root, "dossier", OpenMode::create_folder).has_value());
    const struct {
        OpenMode mode;
        const char* name;
        bool opens;
        // Default-constructed for the cases that open; it is read only when a case is expected to
        // fail.
        IoErrorKind failure;
    } cases[] = {
        {OpenMode::read_existing_file, "present.txt", true, {}},
        {OpenMode::read_existing_file, "absent.txt", false, IoErrorKind::not_found},
        {OpenMode::read_movable_file, "present.txt", true, {}},
        {OpenMode::create_private_file, "present.txt", false, IoErrorKind::already_exists},
        {OpenMode::create_private_file, "nouveau.txt", true, {}},
        {OpenMode::open_folder, "dossier", true, {}},
        {OpenMode::open_folder, "absent", false, IoErrorKind::not_found},
        {OpenMode::open_or_create_folder, "dossier", true, {}},
        {OpenMode::open_or_create_folder, "cree", true, {}},
        {OpenMode::create_folder, "dossier", false, IoErrorKind::already_exists},
        {OpenMode::exclusive_file, "verrou.lock", true, {}},
        {OpenMode::create_shared_file, "present.txt", false, IoErrorKind::already_exists},
        {OpenMode::create_shared_file, "partage.db", true, {}},
    };
    // Each handle dies at the end of its iteration. Without that, read_movable_file on present.txt
    // would meet the sharing of the earlier read_existing_file handle, as
    // AHeldFileCannotBeDeletedThroughAnotherHandle shows.
    for (const auto& c : cases) {
        const auto opened = open_at(root, c.name, c.mode);
        EXPECT_EQ(opened.has_value(), c.opens) << c.name << " mode " << static_cast<int>(c.mode);
        // The kind is compared only when failure was both expected and got. An unexpected outcome
        // is already reported by the check above.
        if (!opened && !c.opens) {
            EXPECT_EQ(opened.error().kind(), c.failure) << c.name << ": " << error_text(opened.error());
        }
        if (opened) {
            // opens_folder tells whether a mode aims at a folder; the handle it gave must agree.
            EXPECT_EQ(opened->is_folder(), opens_folder(c.mode)) << c.name;
        }
    }
}

TEST_F(NativeFsWindowsTest, AFileModeRefusesAFolderAndAFolderModeAFile) {
    const Handle root = folder();
    make_file(root, "fichier.txt", "x");
    ASSERT_TRUE(open_at(root, "dossier", OpenMode::create_folder).has_value());
    // Only the failure of a file mode on a folder is checked, not its kind; the folder mode on a
    // file must say not_a_directory.
    EXPECT_FALSE(open_at(root, "dossier", OpenMode::read_existing_file).has_value());
    const auto as_folder = open_at(root, "fichier.txt", OpenMode::open_folder);
    ASSERT_FALSE(as_folder.has_value());
    EXPECT_EQ(as_folder.error().kind(), IoErrorKind::not_a_directory) << error_text(as_folder.error());
}

TEST_F(NativeFsWindowsTest, WrittenBytesReadBackThroughANewHandle) {
    const Handle root = folder();
    make_file(root, "photo.jpg", "contenu de la photo");
    // The text is 19 ASCII bytes, which is the size checked below.
    auto file = open_at(root, "photo.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(read_all(*file), "contenu de la photo");
    // read_all reads from the current position, so the seek is absolute. Offset 11 skips "contenu
    // de " (7 + 1 + 2 + 1 bytes) and leaves "la photo".
    ASSERT_TRUE(seek_handle(*file, 11).has_value());
    EXPECT_EQ(read_all(*file), "la photo");
    const auto attributes = handle_attributes(*file);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_TRUE(attributes->is_plain_file());
    EXPECT_EQ(attributes->size, 19u);
}

// ---- sharing ----------------------------------------------------------------------------------

TEST_F(NativeFsWindowsTest, TheExclusiveFileIsASharingViolationForASecondHolder) {
    const Handle root = folder();
    // The same lock name is opened twice while the first handle lives. The layer's predicate and
    // the raw Windows code must both name a sharing violation.
    const auto first = open_at(root, "zorvell.instance.lock", OpenMode::exclusive_file);
    ASSERT_TRUE(first.has_value()) << error_text(first.error());
    const auto second = open_at(root, "zorvell.instance.lock", OpenMode::exclusive_file);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(is_sharing_violation(second.error())) << error_text(second.error());
    EXPECT_EQ(second.error().os_code(), ERROR_SHARING_VIOLATION);
}

// Windows guarantees what Linux does not: no mode shares deletion, so a file that someone holds
// open here cannot be deleted or renamed by another handle meanwhile. On Linux the same deletion
// succeeds and the holder keeps reading the unlinked file.
TEST_F(NativeFsWindowsTest, AHeldFileCannotBeDeletedThroughAnotherHandle) {
    const Handle root = folder();
    make_file(root, "tenu.txt", "x");
    // read_existing_file shares no deletion, so while holder lives both an open asking for delete
    // access and a plain DeleteFileW are refused.
    auto holder = open_at(root, "tenu.txt", OpenMode::read_existing_file);
    ASSERT_TRUE(holder.has_value());
    auto other = open_at(root, "tenu.txt", OpenMode::read_movable_file);
    ASSERT_FALSE(other.has_value()) << "a second open asking for delete access must meet the holder's sharing";
    EXPECT_TRUE(is_sharing_violation(other.error())) << error_text(other.error());
    EXPECT_FALSE(DeleteFileW((temp_.path() / "tenu.txt").c_str()));
    // GetLastError is read right after DeleteFileW, before any other Win32 call can overwrite it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(NativeFsWindowsTest, ASharedFileMayBeReadByOthersWhileItIsWritten) {
    const Handle root = folder();
    // The writer is kept open for the whole test; every later open meets its write access.
    auto writer = open_at(root, "catalogue.db", OpenMode::create_shared_file);
    ASSERT_TRUE(writer.has_value());
    write_bytes(*writer, "instantané");
    // This raw reader must allow FILE_SHARE_WRITE, since the writer already holds write access. It
    // is closed at once so it does not bear on the next open.
    const HANDLE reader = CreateFileW((temp_.path() / "catalogue.db").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // A reader that will not share writing meets the writer's access, on Windows only.
    const auto private_reader = open_at(root, "catalogue.db", OpenMode::read_existing_file);
    ASSERT_FALSE(private_reader.has_value());
    EXPECT_TRUE(is_sharing_violation(private_reader.error()));
}

// ---- names ------------------------------------------------------------------------------------

// Windows compares names without case (Linux with it): "Photo.JPG" is the entry "photo.jpg".
TEST_F(NativeFsWindowsTest, NamesCompareWithoutCase) {
    const Handle root = folder();
    make_file(root, "Photo.JPG", "x");
    const auto lower = open_at(root, "photo.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(lower.has_value()) << error_text(lower.error());
    const auto upper = open_at(root, "PHOTO.JPG", OpenMode::read_existing_file);
    ASSERT_TRUE(upper.has_value());
    // Equal identities show both spellings reach one entry, not two files.
    EXPECT_EQ(handle_attributes(*lower)->identity, handle_attributes(*upper)->identity);
    // A third spelling is refused as existing by a creating mode.
    const auto again = open_at(root, "PHOTO.jpg", OpenMode::create_private_file);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind(), IoErrorKind::already_exists);
}

TEST_F(NativeFsWindowsTest, ANameMustBeOneComponentWithoutAStream) {
    const Handle root = folder();
    make_file(root, "photo.jpg", "x");
    // photo.jpg exists, so the stream spellings would name a stream of a real file. Each name,
    // from empty through separators and the drive form, must be refused as invalid_input, not as
    // not_found.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "photo.jpg:cache", "photo.jpg::$DATA", "C:"}) {
        const auto opened = open_at(root, name, OpenMode::read_existing_file);
        ASSERT_FALSE(opened.has_value()) << name;
        EXPECT_EQ(opened.error().kind(), IoErrorKind::invalid_input) << name;
    }
}

TEST_F(NativeFsWindowsTest, AccentedNamesOpenAndListAsUtf8) {
    const Handle root = folder();
    // The name is passed as UTF-8 bytes. The check below goes through a u8 path, which
    // std::filesystem converts to UTF-16, and the listing must give back the same UTF-8 bytes.
    make_file(root, "mariée été.jpg", "x");
    EXPECT_TRUE(fs::exists(temp_.path() / fs::path(u8"mariée été.jpg")));
    const auto entries = list_directory_entries(root);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "mariée été.jpg");
}

// ---- long paths -------------------------------------------------------------------------------

TEST_F(NativeFsWindowsTest, PathsBeyondTheOldLimitOpenFromTheRoot) {
    // Six levels of 60 characters add at least 6 × 61 = 366 units to the temporary path, past the
    // old 260-unit limit. The ASSERT_GT below confirms the path crosses 300.
    fs::path deep = temp_.path();
    Handle through = folder();
    const std::string name(60, 'd');
    for (int level = 0; level < 6; ++level) {
        // Each folder is created relative to the handle of the one above, so building the chain
        // never needs the long path.
        auto next = open_at(through, name, OpenMode::create_folder);
        ASSERT_TRUE(next.has_value()) << error_text(next.error());
        through = std::move(*next);
        deep /= name;
    }
    make_file(through, "photo.jpg", "profond");
    ASSERT_GT(deep.native().size(), 300u);
    auto file = nt_open_path(deep / "photo.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value()) << error_text(file.error());
    EXPECT_EQ(read_all(*file), "profond");
    auto prefixed = nt_open_path(fs::path(L"\\\\?\\" + deep.native()) / "photo.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(prefixed.has_value()) << error_text(prefixed.error());
}

TEST_F(NativeFsWindowsTest, APathLongerThanTheNativeLimitIsRefusedBeforeTheOpen) {
    // The temporary path plus a separator plus kMaxPathUnits letters exceeds the limit by at least
    // the temporary path's length, so the layer's own text is expected, not an OS error.
    const fs::path too_long = temp_.path() / std::wstring(kMaxPathUnits, L'a');
    const auto opened = nt_open_path(too_long, OpenMode::read_existing_file);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(error_text(opened.error()), "Chemin invalide ou trop long");
    // An empty path is refused with a different text than a long one.
    const auto empty = nt_open_path(fs::path(), OpenMode::read_existing_file);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(error_text(empty.error()), "cannot make an empty path absolute");
}

TEST_F(NativeFsWindowsTest, APathWithALoneSurrogateIsNotUnicode) {
    // 0xD800 is a high surrogate with no low surrogate after it, so the UTF-16 is ill-formed and
    // cannot be converted.
    const fs::path broken = temp_.path() / std::wstring(1, static_cast<wchar_t>(0xD800));
    const auto opened = nt_open_path(broken, OpenMode::read_existing_file);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(error_text(opened.error()), "Chemin Unicode invalide");
}

// ---- rename and delete through handles --------------------------------------------------------

TEST_F(NativeFsWindowsTest, RenameGivesAFreeNameAndNeverReplaces) {
    const Handle root = folder();
    auto target_folder = open_at(root, "tri", OpenMode::create_folder);
    ASSERT_TRUE(target_folder.has_value());
    make_file(root, "source.jpg", "source");
    make_file(*target_folder, "pris.jpg", "déjà là");
    auto moving = open_at(root, "source.jpg", OpenMode::read_movable_file);
    ASSERT_TRUE(moving.has_value());

    // "PRIS.JPG" differs from the existing "pris.jpg" only in case. Since names compare without
    // case, the no-replace rename must meet it, and the file already there keeps its bytes.
    const auto refused = rename_handle_no_replace(*moving, *target_folder, "PRIS.JPG");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), IoErrorKind::already_exists) << error_text(refused.error());
    EXPECT_EQ(test::read_file(temp_.path() / "tri" / "pris.jpg"), "déjà là");

    // This moves the file across folders, from the root into tri.
    ASSERT_TRUE(rename_handle_no_replace(*moving, *target_folder, "libre.jpg").has_value());
    EXPECT_FALSE(fs::exists(temp_.path() / "source.jpg"));
    EXPECT_TRUE(fs::exists(temp_.path() / "tri" / "libre.jpg"));
    // The handle now knows its new place: a second rename starts from there.
    ASSERT_TRUE(rename_handle_no_replace(*moving, root, "final.jpg").has_value());
    moving->close();  // it shares no deletion: others read the file once it is closed
    EXPECT_EQ(test::read_file(temp_.path() / "final.jpg"), "source");
    EXPECT_EQ(test::read_file(temp_.path() / "tri" / "pris.jpg"), "déjà là");
}

TEST_F(NativeFsWindowsTest, RenameRefusesATargetThatIsNotOnePlainName) {
    const Handle root = folder();
    make_file(root, "a.jpg", "x");
    auto moving = open_at(root, "a.jpg", OpenMode::read_movable_file);
    ASSERT_TRUE(moving.has_value());
    // Every bad target gives one text, so the check is by text, not by kind.
    for (const char* name : {"", "b/c.jpg", "b\\c.jpg", "b.jpg:flux", "..", "."}) {
        const auto renamed = rename_handle_no_replace(*moving, root, name);
        ASSERT_FALSE(renamed.has_value()) << name;
        EXPECT_EQ(error_text(renamed.error()), "Nom cible invalide") << name;
    }
}

// Windows renames and deletes only through a handle opened with delete access; Linux through any
// handle. A folder or a file held for reading alone stays where it is.
TEST_F(NativeFsWindowsTest, AHandleWithoutDeleteAccessNeitherRenamesNorDeletes) {
    const Handle root = folder();
    make_file(root, "lu.jpg", "x");
    auto reader = open_at(root, "lu.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(reader.has_value());
    const auto renamed = rename_handle_no_replace(*reader, root, "autre.jpg");
    // The skip comes before the other checks: if Wine renamed, lu.jpg is gone and the checks below
    // would fail for that reason alone. A rename that succeeds on a real Windows fails the
    // ASSERT_FALSE.
    if (renamed.has_value() && is_wine()) {
        GTEST_SKIP() << "Wine renamed through a handle opened without delete access, which Windows refuses; "
                        "the refusal is checked on a real Windows";
    }
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error().kind(), IoErrorKind::permission_denied) << error_text(renamed.error());
    // The handle is closed before the existence checks, so both names are looked up with no handle
    // of this test open.
    EXPECT_FALSE(delete_handle(*reader).has_value());
    reader->close();
    EXPECT_TRUE(fs::exists(temp_.path() / "lu.jpg"));
    EXPECT_FALSE(fs::exists(temp_.path() / "autre.jpg"));
}

TEST_F(NativeFsWindowsTest, DeleteRemovesTheFileOfTheHandle) {
    const Handle root = folder();
    auto temp = open_at(root, ".tmp-1", OpenMode::create_private_file);
    ASSERT_TRUE(temp.has_value());
    // Deletion through the handle succeeds, so create_private_file opens with delete access.
    ASSERT_TRUE(delete_handle(*temp).has_value());
    // On Windows a file marked for deletion can stay in its folder until its last handle closes,
    // so the check comes after close.
    temp->close();
    EXPECT_FALSE(fs::exists(temp_.path() / ".tmp-1"));
}

// ---- listing and attributes -------------------------------------------------------------------

TEST_F(NativeFsWindowsTest, ListingGivesEveryEntryWithItsKindAndSize) {
    const Handle root = folder();
    make_file(root, "a.jpg", "12345");
    ASSERT_TRUE(open_at(root, "DCIM", OpenMode::create_folder).has_value());
    auto entries = list_directory_entries(root);
    ASSERT_TRUE(entries.has_value()) << error_text(entries.error());
    // The listing's order is not relied on. Sorting by byte value puts "DCIM" before "a.jpg",
    // because uppercase ASCII letters come before lowercase.
    std::ranges::sort(*entries, {}, &DirectoryEntry::name);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "DCIM");
    EXPECT_EQ((*entries)[0].kind, FileKind::directory);
    EXPECT_FALSE((*entries)[0].reparse_point);
    EXPECT_EQ((*entries)[1].name, "a.jpg");
    EXPECT_EQ((*entries)[1].kind, FileKind::regular);
    EXPECT_EQ((*entries)[1].size, 5u);
}

TEST_F(NativeFsWindowsTest, ListingOfAFolderWithManyEntriesTakesSeveralQueries) {
    const Handle root = folder();
    // Names long enough that the answers overflow one 64 KiB buffer.
    for (int index = 0; index < 700; ++index) {
        // Each name is about 24 + 3 + 60 + 4 = 91 characters, about 182 bytes in UTF-16, so 700 of
        // them take about 126,000 bytes before any per-entry header, roughly twice 65,536.
        make_file(root, "photo-de-mariage-longue-" + std::to_string(index) + std::string(60, 'x') + ".jpg", "");
    }
    const auto entries = list_directory_entries(root);
    ASSERT_TRUE(entries.has_value()) << error_text(entries.error());
    // An exact count shows no entry was lost or repeated between queries.
    EXPECT_EQ(entries->size(), 700u);
}

TEST_F(NativeFsWindowsTest, ModificationTimeIsSetInHundredNanosecondSteps) {
    const Handle root = folder();
    auto file = open_at(root, "a.jpg", OpenMode::create_private_file);
    ASSERT_TRUE(file.has_value());
    // The value ends in 89 nanoseconds, which 100 ns steps cannot hold. Both reads are compared
    // with truncate_file_time(when), not with when.
    const FileTime when = FileTime(std::chrono::nanoseconds(1'700'000'000'123'456'789));
    ASSERT_TRUE(set_modification_time(*file, when).has_value());
    EXPECT_EQ(handle_attributes(*file)->modified, truncate_file_time(when));
    // Reading by name from the folder must agree with reading through the file's own handle.
    EXPECT_EQ(read_entry_attributes(root, "a.jpg")->modified, truncate_file_time(when));
}

TEST_F(NativeFsWindowsTest, EntryAttributesOfAMissingNameAreNotFound) {
    const Handle root = folder();
    const auto missing = read_entry_attributes(root, "absent.jpg");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), IoErrorKind::not_found);
}

TEST_F(NativeFsWindowsTest, TheParentOfAHeldFolderIsTheFolderAbove) {
    const Handle root = folder();
    auto child = open_at(root, "enfant", OpenMode::create_folder);
    ASSERT_TRUE(child.has_value());
    // The parent is reached from the child's handle, not from a path, and equal identities show it
    // is the root folder.
    const auto parent = open_parent_folder(*child);
    ASSERT_TRUE(parent.has_value()) << error_text(parent.error());
    EXPECT_EQ(handle_attributes(*parent)->identity, handle_attributes(root)->identity);
}

TEST_F(NativeFsWindowsTest, FlushesReachFilesAndFolders) {
    const Handle root = folder();
    auto file = open_at(root, "a.jpg", OpenMode::create_private_file);
    ASSERT_TRUE(file.has_value());
    write_bytes(*file, "x");
    // The file's data, the whole file system holding it, and a folder handle must all flush
    // without error.
    EXPECT_TRUE(flush_handle(*file).has_value());
    EXPECT_TRUE(flush_file_system_of(*file).has_value());
    const auto folder_flush = flush_handle(root);
    EXPECT_TRUE(folder_flush.has_value()) << error_text(folder_flush.error());
}

// ---- alternate data streams -------------------------------------------------------------------

TEST_F(NativeFsWindowsTest, APlainFilePassesTheStreamCheck) {
    const Handle root = folder();
    make_file(root, "a.jpg", "x");
    auto file = open_at(root, "a.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value());
    // A file with only its unnamed data stream passes.
    const auto checked = check_alternate_streams(*file);
    EXPECT_TRUE(checked.has_value()) << error_text(checked.error());
}

TEST_F(NativeFsWindowsTest, AFileWithANamedStreamIsRefused) {
    const Handle root = folder();
    make_file(root, "a.jpg", "x");
    // open_at refuses a name with a colon (see ANameMustBeOneComponentWithoutAStream), so the
    // stream is made through CreateFileW.
    const std::wstring stream = (temp_.path() / "a.jpg").native() + L":Zone.Identifier";
    const HANDLE writer =
        CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "this file system keeps no named streams (Wine on a Unix file system): the refusal of a "
                        "named stream runs on NTFS under a real Windows";
    }
    CloseHandle(writer);
    // On NTFS a stream adds no entry, so the listing still holds one. Two entries mean the colon
    // name became a file of its own.
    if (list_directory_entries(root)->size() != 1) {
        GTEST_SKIP() << "this file system keeps no named streams (Wine made \"a.jpg:Zone.Identifier\" a file "
                        "of its own): the refusal of a named stream runs on NTFS under a real Windows";
    }
    auto file = open_at(root, "a.jpg", OpenMode::read_existing_file);
    ASSERT_TRUE(file.has_value());
    const auto checked = check_alternate_streams(*file);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(error_text(checked.error()),
              "Flux alternatifs Windows : copie complète non prise en charge, original conservé");
}

// ---- reparse points ---------------------------------------------------------------------------

class ReparsePointTest : public NativeFsWindowsTest {
protected:
    // A symbolic link to a folder, or nothing where the system cannot make one.
    bool make_folder_link(const fs::path& link, const fs::path& target) {
        constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
        // A nonzero result means the link was made; false lets the caller skip.
        return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged) != 0;
    }
};

TEST_F(ReparsePointTest, NoOpenCrossesALinkedFolderInThePath) {
    const Handle root = folder();
    auto real = open_at(root, "reel", OpenMode::create_folder);
    ASSERT_TRUE(real.has_value());
    make_file(*real, "photo.jpg", "x");
    if (!make_folder_link(temp_.path() / "lien", temp_.path() / "reel")) {
        GTEST_SKIP() << kNoWineLinks;
    }
    // Whatever the system made, no open through the link reaches the folder behind it.
    EXPECT_FALSE(nt_open_path(temp_.path() / "lien" / "photo.jpg", OpenMode::read_existing_file).has_value());
    const auto attributes = read_entry_attributes(root, "lien");
    if (!attributes) {
        GTEST_SKIP() << "Wine made the link as a Unix link whose entry cannot be opened as itself ("
                     << error_text(attributes.error()) << "); the reparse point's own attributes are read on a real "
                     << "Windows";
    }
    if (!attributes->is_reparse_point()) {
        GTEST_SKIP() << "Wine made the link as a Unix link that its own opens follow, not as a reparse point; "
                        "the refusal of a link inside a path runs on a real Windows";
    }
    EXPECT_FALSE(nt_open_path(temp_.path() / "lien" / "photo.jpg", OpenMode::read_existing_file).has_value());
    // The link itself opens as a folder handle whose attributes name it, so that the caller refuses it.
    const auto link = open_at(root, "lien", OpenMode::open_folder);
    ASSERT_TRUE(link.has_value()) << error_text(link.error());
    EXPECT_TRUE(handle_attributes(*link)->is_reparse_point());
    // Listing through the link's own handle fails, so a caller cannot walk into the folder behind
    // it.
    EXPECT_FALSE(list_directory_entries(*link).has_value());
    const auto entries = list_directory_entries(root);
    ASSERT_TRUE(entries.has_value());
    // The parent's listing must flag the link as a reparse point, so a walk can refuse it without
    // opening it.
    const auto listed = std::ranges::find(*entries, std::string("lien"), &DirectoryEntry::name);
    ASSERT_NE(listed, entries->end());
    EXPECT_TRUE(listed->reparse_point);
}

TEST_F(ReparsePointTest, AFileModeRefusesALinkedFile) {
    const Handle root = folder();
    make_file(root, "reel.jpg", "x");
    // This uses the same unprivileged-creation flag as make_folder_link, without the folder flag,
    // so the link is to a file.
    if (CreateSymbolicLinkW((temp_.path() / "lien.jpg").c_str(), (temp_.path() / "reel.jpg").c_str(), 0x2) == 0) {
        GTEST_SKIP() << kNoWineLinks;
    }
    const auto opened = open_at(root, "lien.jpg", OpenMode::read_existing_file);
    // This refusal is asserted everywhere, Wine included; only the wording is excused on Wine.
    ASSERT_FALSE(opened.has_value()) << "the linked file was followed";
    // On a real Windows the text must match exactly; on Wine another text is skipped, not failed.
    if (is_wine() && error_text(opened.error()) != kSpecialRefused) {
        GTEST_SKIP() << "Wine refuses the link with \"" << error_text(opened.error())
                     << "\" (it cannot open a Unix link as itself); the text of the refusal is checked on a real "
                     << "Windows";
    }
    EXPECT_EQ(error_text(opened.error()), kSpecialRefused);
}

}  // namespace
}  // namespace zv::platform

#endif

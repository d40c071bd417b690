/*
 * Checks copy_file_verified and its relatives. A copy goes to a temporary file, is read back, and
 * is only then published at the target, carrying content and modification time. CopyHooks lets a
 * test damage the temporary copy or change the source at chosen moments, and every refusal must
 * leave neither the target nor a temporary file behind. open_regular_file_in is compared with
 * open_regular_file so that both refuse the same entries in the same words, and
 * copy_file_if_unchanged is checked against a planned checksum.
 */
#include "core/safe_copy.hpp"

#include "core/checksum.hpp"
#include "core/file_fixtures.hpp"
#include "support/output_root.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_skip.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <span>

namespace zv::core {
namespace {

using platform::IoErrorKind;

// Byte i is (i * 7 + i / 4096) % 256, so each 4096-byte block is shifted by one from the one
// before. Byte 0 is 0 but byte 4096 is (28672 + 1) % 256 = 1, so a misplaced block cannot match
// its neighbour.
std::string copy_pattern(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>((i * 7 + i / 4096) % 256);
    }
    return content;
}

// Refusals are compared by their text, which platform::error_text supplies.
std::string message_of(const platform::IoError& error) { return platform::error_text(error); }

// The target folder holds neither a copy nor a temporary file.
void expect_nothing_published(const std::filesystem::path& target) {
    // Checking the whole parent folder also catches a temporary copy left under another name.
    EXPECT_FALSE(std::filesystem::exists(target)) << target;
    EXPECT_TRUE(test::temporary_leftovers(target.parent_path()).empty());
}

TEST(CopyFileVerified, CopiesContentAndModificationTimeIntoNewFolders) {
    const test::TempDir dir;
    // Three whole blocks plus 17 bytes make the copy end on a partial block.
    const std::string content = copy_pattern(3 * kFileBlockBytes + 17);
    const auto source = dir.write("carte/DCIM/IMG_0001.CR3", content);
    // An hour-old stamp keeps a preserved time distinct from the time of the copy itself.
    test::set_modified_seconds_ago(source, 3600);
    const auto target = dir / "sauvegarde" / "DCIM" / "IMG_0001.CR3";

    const auto copy = copy_file_verified(source, test::output_root(dir.path()), target);
    ASSERT_TRUE(copy.has_value()) << message_of(copy.error());
    EXPECT_EQ(copy->checksum, to_hex(sha256_bytes(content)));
    EXPECT_EQ(copy->bytes, content.size());
    EXPECT_EQ(copy->copy.path(), target);
    EXPECT_EQ(test::read_file(target), content);
    // Times are kept in the 100 ns steps that every supported file system stores.
    using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    EXPECT_EQ(std::filesystem::last_write_time(target),
              std::chrono::floor<Tick>(std::filesystem::last_write_time(source)));
    EXPECT_TRUE(test::temporary_leftovers(target.parent_path()).empty());
}

TEST(CopyFileVerified, NeverReplacesAnExistingTarget) {
    const test::TempDir dir;
    const auto source = dir.write("a.jpg", "nouveau");
    const auto target = dir.write("copie/a.jpg", "existant");
    // The refusal must come as already_exists and must remove its own temporary file.
    const auto copy = copy_file_verified(source, test::output_root(dir.path()), target);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().kind(), IoErrorKind::already_exists);
    EXPECT_EQ(test::read_file(target), "existant");
    EXPECT_TRUE(test::temporary_leftovers(target.parent_path()).empty());
}

TEST(CopyFileVerified, RefusesACopyThatReadsBackDifferently) {
    // A faulty destination: the flushed temporary copy is damaged before it is read back.
    const test::TempDir dir;
    const auto source = dir.write("a.jpg", copy_pattern(100000));
    const auto target = dir / "copie" / "a.jpg";
    CopyHooks hooks;
    // The hook receives the flushed temporary handle. At offset 5000 the pattern holds (35000 +
    // 5000 / 4096) % 256 = 185, so writing '!' (33) changes exactly one byte.
    hooks.before_copy_read_back = [](const platform::Handle& temporary) {
        ASSERT_TRUE(platform::seek_handle(temporary, 5000).has_value());
        const auto written = platform::write_handle(temporary, std::as_bytes(std::span("!", 1)));
        ASSERT_TRUE(written.has_value() && *written == 1);
    };
    const auto copy = copy_file_verified(source, test::output_root(dir.path()), target, hooks);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(message_of(copy.error()), kSourceChangedOrCopyCorrupt);
    expect_nothing_published(target);
    EXPECT_EQ(test::read_file(source), copy_pattern(100000));
}

TEST(CopyFileVerified, RefusesASourceChangedWhileItWasCopied) {
    // Each way a source can change while it is read, for a source last written long ago (its stamp
    // proves the change) and one written just now (only a second reading proves it). What each
    // system guarantees differs:
    //   Linux    the change goes through; the copy sees it and is refused.
    //   Windows  the safe open shares the source for reading only: the writer, and the rename over
    //            the source, are refused while it is read, and the copy is the source as it was.
    struct Case {
        std::string_view name;
        bool recent;
        std::function<bool(const std::filesystem::path&)> change;  // whether the system let it through
    };
    // Writes '#' over the first byte, leaving the size unchanged, and reports whether the stream
    // stayed good.
    const auto rewrite = [](const std::filesystem::path& file) {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.put('#');
        out.close();
        return !out.fail();
    };
    const auto same_size_rewrite = [&](const std::filesystem::path& file) {
        const auto time = std::filesystem::last_write_time(file);
        const bool rewritten = rewrite(file);
        std::error_code ignored;
        std::filesystem::last_write_time(file, time, ignored);  // a writer that even puts the time back
        return rewritten;
    };
    // The first three cases keep an hour-old stamp, so a changed time exposes them. The last keeps
    // a fresh stamp and puts the time back, so only the content differs.
    const Case cases[] = {
        {"grown", false,
         [](const auto& file) {
             std::ofstream out(file, std::ios::app);
             out << "+";
             out.close();
             return !out.fail();
         }},
        {"rewritten", false, rewrite},
        {"replaced", false,
         [](const auto& file) {
             // The replacement has the same 5000-byte size, so only its identity and content
             // differ from the source.
             std::ofstream(file.string() + ".new") << std::string(5000, 'n');
             std::error_code refused;
             std::filesystem::rename(file.string() + ".new", file, refused);
             return !refused;
         }},
        {"rewritten with its time put back", true, same_size_rewrite},
    };
    for (const auto& c : cases) {
        const test::TempDir dir;
        const auto source = dir.write("a.jpg", std::string(5000, 'a'));
        if (!c.recent) {
            test::set_modified_seconds_ago(source, 3600);
        }
        const auto target = dir / "copie" / "a.jpg";
        CopyHooks hooks;
        bool changed = false;
        // The change comes after the source has been read, so only a later check can catch it;
        // changed records whether the system let it through.
        hooks.after_source_read = [&] { changed = c.change(source); };
        const auto copy = copy_file_verified(source, test::output_root(dir.path()), target, hooks);
#if defined(_WIN32)
        EXPECT_FALSE(changed) << c.name;
        ASSERT_TRUE(copy.has_value()) << c.name << ": " << message_of(copy.error());
        EXPECT_EQ(test::read_file(target), std::string(5000, 'a')) << c.name;
#else
        EXPECT_TRUE(changed) << c.name;
        ASSERT_FALSE(copy.has_value()) << c.name;
        EXPECT_EQ(message_of(copy.error()), kSourceChangedOrCopyCorrupt) << c.name;
        expect_nothing_published(target);
#endif
    }
}

TEST(CopyFileVerified, RefusesSourcesThatACopyCannotReproduce) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere << "; " << test::kNoFifo;
#else
    const test::TempDir dir;
    const auto tagged = dir.write("marque.jpg", "photo");
    // The cases mean something only if the attribute is actually set, so a folder that refuses it
    // fails the test.
    ASSERT_TRUE(test::set_user_xattr(tagged)) << "the temporary folder refuses user attributes";
    test::make_fifo(dir / "tube");
    struct Case {
        std::filesystem::path source;
        std::string_view message;
    };
    const Case cases[] = {
        {tagged, "Flux alternatifs Windows : copie complète non prise en charge, original conservé"},
        {dir / "tube", "Fichier spécial ou lien refusé"},
    };
    // Each source is refused with its own text and leaves no target.
    for (const auto& c : cases) {
        const auto target = dir / "copie" / c.source.filename();
        const auto copy = copy_file_verified(c.source, test::output_root(dir.path()), target);
        ASSERT_FALSE(copy.has_value()) << c.source;
        EXPECT_EQ(message_of(copy.error()), c.message);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
#endif
}

TEST(CopyFileVerified, RemovesTheTemporaryCopyWhenTheDestinationFillsUp) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoWriteLimit;
#else
    const test::TempDir dir;
    const std::string content = copy_pattern(3 * kFileBlockBytes);
    const auto source = dir.write("a.mov", content);
    const auto target = dir / "copie" / "a.mov";
    {
        // Every write beyond 1 MiB fails (EFBIG), as on a destination that is full.
        const test::ScopedFileSizeLimit limit(kFileBlockBytes);
        const auto copy = copy_file_verified(source, test::output_root(dir.path()), target);
        ASSERT_FALSE(copy.has_value());
    }
    // The size limit ended with its block. The failed copy must have removed its temporary file
    // and left the source as it was.
    expect_nothing_published(target);
    EXPECT_EQ(test::read_file(source), content);
#endif
}

TEST(CopyFileVerified, FailsIntoAFolderThatRefusesNewEntries) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoReadOnlyFolder;
#else
    const test::TempDir dir;
    const auto source = dir.write("a.jpg", "photo");
    // New entries are refused in kReadOnlyFolder, so the failure comes from creating the copy and
    // is reported as permission_denied.
    const auto target = test::kReadOnlyFolder / "zv-a.jpg";
    const auto copy = copy_file_verified(source, test::output_root(dir.path()), target);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().kind(), IoErrorKind::permission_denied) << message_of(copy.error());
    EXPECT_FALSE(std::filesystem::exists(target));
#endif
}

TEST(OpenRegularFileIn, RefusesWhatTheSafeOpenRefusesInTheSameWords) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows: " << test::kNoLinksHere << "; " << test::kNoFifo;
#else
    const test::TempDir dir;
    const auto photo = dir.write("carte/photo.jpg", "photo");
    std::filesystem::create_symlink(photo, dir / "carte" / "raccourci.jpg");
    test::make_fifo(dir / "carte" / "tube");
    std::filesystem::create_directory(dir / "carte" / "sous-dossier");
    dir.write("carte/AUX.jpg", "nom réservé sous Windows");
    const bool tagged = test::set_user_xattr(dir.write("carte/marque.jpg", "photo"));
    const auto folder = open_directory_chain(dir / "carte");
    ASSERT_TRUE(folder.has_value());
    // The names cover a plain file, a link, a FIFO, a folder, AUX.jpg, a tagged file and a missing
    // one.
    for (const char* name :
         {"photo.jpg", "raccourci.jpg", "tube", "sous-dossier", "AUX.jpg", "marque.jpg", "absent.jpg"}) {
        const auto in_folder = open_regular_file_in(*folder, name);
        const auto by_path = open_regular_file(dir / "carte" / name, platform::OpenMode::read_existing_file);
        // Both openings must agree on success, and where they fail they must give the same
        // message.
        ASSERT_EQ(in_folder.has_value(), by_path.has_value()) << name;
        if (!by_path) {
            EXPECT_EQ(message_of(in_folder.error()), message_of(by_path.error())) << name;
        }
    }
    // The tagged file opens only if the folder refused the attribute.
    EXPECT_EQ(open_regular_file_in(*folder, "marque.jpg").has_value(), !tagged);
    EXPECT_TRUE(open_regular_file_in(*folder, "photo.jpg").has_value());
#endif
}

TEST(CopyFileIfUnchanged, RefusesASourceThatDiffersFromThePlan) {
    const test::TempDir dir;
    const auto source = dir.write("a.jpg", "photo");
    const auto target = dir / "tri" / "a.jpg";
    // A planned checksum of other content is refused with nothing written. The checksum of the
    // actual content lets the copy through.
    const auto refused = copy_file_if_unchanged(source, test::output_root(dir.path()), target,
                                                to_hex(sha256_bytes(std::string_view("autre"))));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(message_of(refused.error()), "Source modifiée depuis la simulation");
    expect_nothing_published(target);

    const auto copied = copy_file_if_unchanged(source, test::output_root(dir.path()), target,
                                               to_hex(sha256_bytes(std::string_view("photo"))));
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(test::read_file(target), "photo");
}

}  // namespace
}  // namespace zv::core

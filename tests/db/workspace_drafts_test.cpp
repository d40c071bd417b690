/*
 * Tests workspace drafts stored per key and module with an expected-revision check. A save naming
 * revision 0 creates a draft at revision 1, and each accepted save raises the revision by one. A
 * save naming any other revision than the stored one, or made under another document version, is
 * refused with one fixed message. Key, module, JSON shape and size are checked before anything is
 * written. A child process shows that a draft growing the file past its size limit fails like a
 * full disk without blocking later saves.
 */
#include "store_fixture.hpp"

#include "db/workspace_drafts.hpp"
#include "json/record.hpp"
#include "platform/process_limits.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>

namespace zv::db {
namespace {

using ::testing::EndsWith;

// Every revision mismatch must produce exactly this text, whether the draft exists or not.
const std::string kStale =
    "Le brouillon a été modifié ailleurs. Votre version reste en mémoire ; rechargez avant de réessayer.";

// The loaded draft, failing the test on a database error.
std::optional<WorkspaceDraft> loaded(sqlite3& db, std::string_view key, std::string_view module) {
    auto draft = load_workspace_draft(db, key, module);
    EXPECT_TRUE(draft.has_value()) << draft.error();
    // On a database error the expectation has already failed, and value_or turns the error into
    // "no draft" so the caller can go on.
    return draft.value_or(std::nullopt);
}

TEST(WorkspaceDrafts, CreateLoadAndReplaceRaiseTheRevision) {
    auto db = test::catalogue_v4();
    EXPECT_EQ(loaded(*db, "k", "album"), std::nullopt);

    // Leading spaces, a newline and keys out of order must survive, which shows the content is
    // stored as sent and not rewritten.
    const std::string content = "  { \"b\" : 1,\n \"a\":[] }  ";
    const auto created = save_workspace_draft(*db, "k", "album", 0, content);
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->revision, 1);
    EXPECT_EQ(created->document_version, 1);
    EXPECT_EQ(loaded(*db, "k", "album"), *created) << "the content comes back byte for byte";

    const auto replaced = save_workspace_draft(*db, "k", "album", 1, "{\"v\":2}");
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->revision, 2);
    // The record has camelCase fields in this order, and the content is carried as an escaped JSON
    // string, not as a nested object.
    EXPECT_EQ(json::write_record(*replaced),
              R"({"documentVersion":1,"revision":2,"contentJson":"{\"v\":2}","updatedAt":")" + replaced->updated_at +
                  R"("})");
    EXPECT_EQ(loaded(*db, "k", "carousel"), std::nullopt) << "modules are apart";
    // Module names match case-sensitively: "Album" finds nothing.
    EXPECT_EQ(loaded(*db, "k", "Album"), std::nullopt);
}

// A save naming a revision other than the stored one changes nothing: a page never erases a newer
// draft written elsewhere.
TEST(WorkspaceDrafts, StaleRevisionIsRefusedAndTheDraftKept) {
    auto db = test::catalogue_v4();
    ASSERT_TRUE(save_workspace_draft(*db, "k", "carousel", 0, "{\"v\":1}").has_value());
    ASSERT_TRUE(save_workspace_draft(*db, "k", "carousel", 1, "{\"v\":2}").has_value());

    // The stored revision is 2; the previous revision, 0 (create), a revision ahead, a negative
    // value and the largest int64 are all refused alike.
    for (const std::int64_t expected :
         std::initializer_list<std::int64_t>{1, 0, 5, -3, std::numeric_limits<std::int64_t>::max()}) {
        const auto saved = save_workspace_draft(*db, "k", "carousel", expected, "{\"v\":3}");
        ASSERT_FALSE(saved.has_value()) << expected;
        EXPECT_EQ(saved.error(), kStale);
    }
    const auto kept = loaded(*db, "k", "carousel");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->revision, 2);
    EXPECT_EQ(kept->content_json, "{\"v\":2}");

    // A non-zero expected revision with no stored draft is refused with the stale message, not
    // taken as a create.
    EXPECT_EQ(save_workspace_draft(*db, "other", "carousel", 4, "{}").error(), kStale) << "no draft to replace";
    test::exec(*db, "UPDATE workspace_drafts SET document_version = 2");
    // The revision matches, but the document version differs, so the save is refused.
    EXPECT_EQ(save_workspace_draft(*db, "k", "carousel", 2, "{}").error(), kStale) << "another document version";
}

struct DraftRefusal {
    std::string name;
    std::string key;
    std::string module;
    std::string content;
    std::string message;  // a prefix for the JSON reader's texts
};

class DraftRules : public ::testing::TestWithParam<DraftRefusal> {};

TEST_P(DraftRules, RefuseBeforeWriting) {
    auto db = test::catalogue_v4();

    const auto saved = save_workspace_draft(*db, GetParam().key, GetParam().module, 0, GetParam().content);

    ASSERT_FALSE(saved.has_value());
    EXPECT_THAT(saved.error(), ::testing::StartsWith(GetParam().message));
    // No row may exist after a refusal: every rule runs before the write.
    EXPECT_EQ(test::count_rows(*db, "workspace_drafts"), 0);
}

// 8193 key bytes fail while 8192 pass in the size test; "brand" is not an accepted module. Parse
// failures pass the JSON reader's own text through. The last case breaks both the key and the
// JSON, and the key's message shows the key is checked first.
INSTANTIATE_TEST_SUITE_P(
    Rules, DraftRules,
    ::testing::Values(DraftRefusal{"EmptyKey", "", "album", "{}", "Workspace invalide"},
                      DraftRefusal{"LongKey", std::string(8193, 'k'), "album", "{}", "Workspace invalide"},
                      DraftRefusal{"CapitalModule", "k", "Album", "{}", "Workspace invalide"},
                      DraftRefusal{"OtherModule", "k", "brand", "{}", "Workspace invalide"},
                      DraftRefusal{"Array", "k", "album", "[1]", "Le brouillon doit être un objet"},
                      DraftRefusal{"Null", "k", "album", "null", "Le brouillon doit être un objet"},
                      DraftRefusal{"BrokenOff", "k", "album", "{", "EOF while parsing"},
                      DraftRefusal{"TrailingText", "k", "album", "{} x", "trailing characters"},
                      DraftRefusal{"InvalidRuleFirst", "", "album", "[", "Workspace invalide"}),
    [](const auto& tested) { return tested.param.name; });

TEST(WorkspaceDrafts, SizeLimitsAreExact) {
    auto db = test::catalogue_v4();
    constexpr std::size_t limit = 33'554'432;
    // 6 bytes of `{"a":"`, limit − 8 letters and the 2 bytes of `"}` give exactly 33,554,432
    // bytes, the largest size accepted.
    std::string content = "{\"a\":\"" + std::string(limit - 8, 'x') + "\"}";
    ASSERT_EQ(content.size(), limit);

    EXPECT_TRUE(save_workspace_draft(*db, std::string(8192, 'k'), "album", 0, content).has_value());
    // One added space makes limit + 1 bytes and is refused, so the size counts raw bytes,
    // whitespace included.
    content.insert(1, " ");
    EXPECT_EQ(save_workspace_draft(*db, "k2", "album", 0, content).error(), "Brouillon trop volumineux");
}

// A draft that would grow the catalogue past the process's file-size limit fails as on a full disk,
// in the words of a full disk, and the catalogue takes the next draft that fits. In a child, with
// the signal state that the program sets at its start.
TEST(WorkspaceDraftsDeathTest, ADraftPastTheFileSizeLimitFailsAsOnAFullDiskAndTheNextOneIsSaved) {
    // The threadsafe style runs the child as a fresh run of the test program, so the parent's
    // state does not leak into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const zv::test::TempDir dir;
    const auto file = dir / "zorvell.db";
    test::build_catalogue_at_version(*test::open_catalogue_file(file), 4);
    // The child caps file growth at the current size plus 256 KiB, so a draft of about 1 MiB fails
    // with SQLite's full-disk text. A later "{}" saved at revision 0 must come back at revision 1,
    // showing the failed save left no row. The exit code is 0 only when both hold.
    EXPECT_EXIT(
        {
            platform::write_past_file_size_limit_fails();
            auto db = test::open_catalogue_file(file);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = std::filesystem::file_size(file) + 256 * 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
            const auto grown =
                save_workspace_draft(*db, "k", "album", 0, "{\"a\":\"" + std::string(1 << 20, 'x') + "\"}");
            if (!grown) std::cerr << "grown: " << grown.error() << std::endl;
            const auto next = save_workspace_draft(*db, "k", "album", 0, "{}");
            std::exit(!grown && next && next->revision == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "grown: database or disk is full");
}

}  // namespace
}  // namespace zv::db

/*
 * Tests the studio settings store against a fresh version-4 catalogue from the fixture. Loading
 * gives fixed defaults while no row exists, and reports a stored value it cannot read instead of
 * falling back. Validation trims the studio name, then checks its rules in a fixed order and
 * returns the French message of the first one that fails. Storing writes a single row under the
 * key 'studio', which each later store replaces. A value read back from the table skips the save
 * checks.
 */
#include "store_fixture.hpp"

#include "db/studio_settings_store.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace zv::db {
namespace {

using records::StudioSettings;

// Passes every save rule, so each parameterised case changes only the fields it tests and a
// refusal points to that change; both folders stay empty, which the folder test shows is accepted.
StudioSettings valid_settings() {
    StudioSettings settings;
    settings.studio_name = "Studio Lumière";
    settings.contact_email = "contact@lumiere.fr";
    settings.export_prefix = "lumiere";
    settings.thumbnail_cache_mb = 1024;
    return settings;
}

TEST(StudioSettingsStore, NewCatalogueGivesTheDefaultsWithoutWritingThem) {
    auto db = test::catalogue_v4();

    const auto settings = load_studio_settings(*db);

    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(settings->studio_name, "Karndel");
    EXPECT_EQ(settings->contact_email, "");
    EXPECT_EQ(settings->default_project_folder, "");
    EXPECT_EQ(settings->default_export_folder, "");
    EXPECT_EQ(settings->export_prefix, "studio");
    EXPECT_EQ(settings->thumbnail_cache_mb, 512u);
    // Loading alone leaves the table empty: the defaults are built in memory, not inserted.
    EXPECT_EQ(test::count_rows(*db, "studio_settings"), 0);
}

TEST(StudioSettingsStore, SavedSettingsReplaceThePreviousOnes) {
    auto db = test::catalogue_v4();
    auto first = validate_studio_settings(valid_settings());
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(store_studio_settings(*db, *first).has_value());
    // Backdating the row lets the last check prove that the second store rewrote the timestamp
    // instead of keeping the first row's.
    test::exec(*db, "UPDATE studio_settings SET updated_at = '2000-01-01T00:00:00+01:00'");

    auto second_input = valid_settings();
    // The no-break space and ideographic space are trimmed as well as the ASCII space, tab and
    // newline, so the trim covers Unicode whitespace.
    second_input.studio_name = " \t\u00A0Studio Soleil\u3000\n";
    auto second = validate_studio_settings(second_input);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->studio_name, "Studio Soleil");
    ASSERT_TRUE(store_studio_settings(*db, *second).has_value());

    EXPECT_EQ(load_studio_settings(*db), *second);
    const auto rows = test::dump_rows(*db, "studio_settings", {"key", "value_json", "updated_at"});
    // Two stores leave one row: the second replaced the first under the same key.
    ASSERT_EQ(rows.size(), 1u);
    // dump_rows returns each value as SQL-quoted text, hence the surrounding single quotes.
    EXPECT_EQ(rows[0][0], "'studio'");
    EXPECT_EQ(rows[0][1], "'" + records::serialize_studio_settings(*second) + "'");
    EXPECT_NE(rows[0][2], "'2000-01-01T00:00:00+01:00'");
}

// A stored value that cannot be read is reported, never replaced by the defaults.
TEST(StudioSettingsStore, UnreadableStoredValueFailsWithTheReadersText) {
    auto db = test::catalogue_v4();
    // The stored object has only the name, so the reader fails on the next field it needs, and the
    // row is still there afterwards.
    test::exec(*db, "INSERT INTO studio_settings VALUES ('studio', '{\"studioName\":\"A\"}', 't')");

    const auto settings = load_studio_settings(*db);

    ASSERT_FALSE(settings.has_value());
    EXPECT_THAT(settings.error(), ::testing::StartsWith("missing field `contactEmail`"));
    EXPECT_EQ(test::count_rows(*db, "studio_settings"), 1);
}

TEST(StudioSettingsStore, StoredValueIsUsedWithoutTheSaveChecks) {
    auto db = test::catalogue_v4();
    // A positional JSON array of six values is accepted on load, including a cache of 0, which the
    // save rules would refuse as below 64.
    test::exec(*db, "INSERT INTO studio_settings VALUES ('studio', '[\"A\",\"\",\"\",\"\",\"p\",0]', 't')");

    const auto settings = load_studio_settings(*db);

    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(settings->thumbnail_cache_mb, 0u);
}

struct Rule {
    std::string name;
    std::function<void(StudioSettings&)> change;
    std::string message;  // empty when accepted
};

class SaveRule : public ::testing::TestWithParam<Rule> {};

// Every case but the last changes a single thing; the last one shows which of two failing rules
// reports first.
TEST_P(SaveRule, AppliesInOrder) {
    auto settings = valid_settings();
    GetParam().change(settings);

    const auto validated = validate_studio_settings(settings);

    if (GetParam().message.empty()) {
        EXPECT_TRUE(validated.has_value()) << validated.error();
    } else {
        ASSERT_FALSE(validated.has_value());
        EXPECT_EQ(validated.error(), GetParam().message);
    }
}

// Concatenates `piece` `times` times; a count of 0 gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Messages are compared whole, so any change to their wording breaks these cases.
const std::string kNameMessage = "Nom du studio obligatoire (200 caractères maximum)";
const std::string kEmailMessage = "Adresse e-mail invalide";
const std::string kPrefixMessage = "Préfixe de fichier invalide";
const std::string kCacheMessage = "Cache compris entre 64 et 8192 Mo";

// The name limit counts characters: 200 'é' are 400 UTF-8 bytes and pass, while 201 ASCII letters
// fail. The email limit is 320: 310 letters plus the 10 of "@lumiere.f" pass, 311 fail. The prefix
// limit counts bytes: 80 'p' pass, 81 fail, and 27 '€' at 3 bytes each make 81 and fail. Cache
// bounds 64 and 8192 are both inclusive.
INSTANTIATE_TEST_SUITE_P(
    Rules, SaveRule,
    ::testing::Values(
        Rule{"NameOfSpaces", [](auto& s) { s.studio_name = " \u2003\t "; }, kNameMessage},
        Rule{"Name200Accented", [](auto& s) { s.studio_name = repeat("é", 200); }, ""},
        Rule{"Name201", [](auto& s) { s.studio_name = repeat("a", 201); }, kNameMessage},
        Rule{"EmptyEmail", [](auto& s) { s.contact_email = ""; }, ""},
        Rule{"EmailWithoutAt", [](auto& s) { s.contact_email = "contact.lumiere.fr"; }, kEmailMessage},
        Rule{"EmailWithSpace", [](auto& s) { s.contact_email = "contact @lumiere.fr"; }, kEmailMessage},
        Rule{"EmailWithNoBreakSpace", [](auto& s) { s.contact_email = "contact@lumi\u00A0ere.fr"; }, kEmailMessage},
        Rule{"Email320", [](auto& s) { s.contact_email = repeat("a", 310) + "@lumiere.f"; }, ""},
        Rule{"Email321", [](auto& s) { s.contact_email = repeat("a", 311) + "@lumiere.f"; }, kEmailMessage},
        Rule{"EmptyPrefix", [](auto& s) { s.export_prefix = ""; }, kPrefixMessage},
        Rule{"PrefixSlash", [](auto& s) { s.export_prefix = "a/b"; }, kPrefixMessage},
        Rule{"PrefixColon", [](auto& s) { s.export_prefix = "a:b"; }, kPrefixMessage},
        Rule{"PrefixTab", [](auto& s) { s.export_prefix = "a\tb"; }, kPrefixMessage},
        Rule{"PrefixC1Control", [](auto& s) { s.export_prefix = "a\u0085b"; }, kPrefixMessage},
        Rule{"PrefixAccented", [](auto& s) { s.export_prefix = "mariée"; }, ""},
        Rule{"Prefix80", [](auto& s) { s.export_prefix = repeat("p", 80); }, ""},
        Rule{"Prefix81", [](auto& s) { s.export_prefix = repeat("p", 81); }, kPrefixMessage},
        Rule{"Prefix27ThreeByteCharacters", [](auto& s) { s.export_prefix = repeat("€", 27); }, kPrefixMessage},
        Rule{"Cache63", [](auto& s) { s.thumbnail_cache_mb = 63; }, kCacheMessage},
        Rule{"Cache64", [](auto& s) { s.thumbnail_cache_mb = 64; }, ""},
        Rule{"Cache8192", [](auto& s) { s.thumbnail_cache_mb = 8192; }, ""},
        Rule{"Cache8193", [](auto& s) { s.thumbnail_cache_mb = 8193; }, kCacheMessage},
        Rule{"FirstFailingRuleWins",
             [](auto& s) {
                 // The name and the cache both break their rules; the name's message is expected,
                 // so the name is checked before the cache.
                 s.studio_name = "";
                 s.thumbnail_cache_mb = 1;
             },
             kNameMessage}),
    [](const auto& tested) { return tested.param.name; });

TEST(StudioSettingsStore, DefaultFoldersMustBeExistingDirectories) {
    zv::test::TempDir folder;
    const auto file = folder.write("notes.txt", "x");
    // The symlink to a real directory lets the check show that links are followed rather than
    // refused.
    std::filesystem::create_directory(folder / "exports");
    std::filesystem::create_directory_symlink(folder / "exports", folder / "link");

    auto check = [](std::string project, std::string exports) {
        auto settings = valid_settings();
        settings.default_project_folder = std::move(project);
        settings.default_export_folder = std::move(exports);
        return validate_studio_settings(settings);
    };

    EXPECT_TRUE(check("", "").has_value());
    EXPECT_TRUE(check(folder.path().string(), (folder / "link").string()).has_value()) << "links are followed";
    // A regular file is refused like a missing path, with the same message followed by the path as
    // given.
    EXPECT_EQ(check(file.string(), "").error(), "Dossier indisponible : " + file.string());
    EXPECT_EQ(check("", (folder / "absent").string()).error(),
              "Dossier indisponible : " + (folder / "absent").string());
    // Both folders are invalid, yet only the project folder is named: checking stops at the first
    // failure.
    EXPECT_EQ(check((folder / "absent").string(), file.string()).error(),
              "Dossier indisponible : " + (folder / "absent").string())
        << "the project folder is checked first";
    // The text up to the zero byte names an existing folder; the folder sent does not exist.
    const std::string cut = folder.path().string() + std::string("\0/x", 3);
    // The message repeats the whole string, zero byte and suffix included, so the check does not
    // stop at the zero byte.
    EXPECT_EQ(check(cut, "").error(), "Dossier indisponible : " + cut);
}

}  // namespace
}  // namespace zv::db

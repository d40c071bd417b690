/*
 * These tests cover create_teaser_structure. It makes a teaser working folder under a parent
 * directory, writes a checklist, editing notes and two empty placeholder files, and records one
 * done operation row. The tests check the exact tree and file texts, how the format label and
 * empty fields are rendered, and that refusals leave neither a folder nor a row. The row is
 * recorded after the folder is written: when the row cannot be stored, the folder stays behind. A
 * poisoned catalogue lock stops the call before any folder exists.
 */
#include "operation_fixture.hpp"

#include "commands/projects.hpp"
#include "commands/teaser.hpp"
#include "json/writer.hpp"
#include "support/form_refusals.hpp"
#include "support/tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;
using zv::test::tree_of;

// One complete input. Each test copies it and edits single fields.
records::TeaserInput teaser(const fs::path& parent) {
    return records::TeaserInput{
        .couple_name = "Léa & Jean-Marc",
        .event_date = "2025-06-14",
        .location = "Château de Vaux",
        .format = "vertical",
        .music_notes = "Titre lent\npuis rapide",
        .intro_text = "Un oui sous les tilleuls",
        .sequences_notes = "Sortie de mairie",
        .has_logo = true,
        .parent_dir = parent.string(),
    };
}

class Teaser : public ::testing::Test {
protected:
    test::Application app_;
    zv::test::TempDir parent_;
};

TEST_F(Teaser, TreeNotesAndOperationRow) {
    const auto created = create_teaser_structure(app_.state, std::string("p1"), teaser(parent_.path()));
    ASSERT_TRUE(created) << created.error();
    // The couple name is upper-cased with its accents kept. The ampersand, spaces and hyphen fold
    // into single underscores, followed by the first four characters of the event date.
    const fs::path root = parent_ / "TEASER_LÉA_JEAN_MARC_2025";
    EXPECT_EQ(created->root, root.string());
    // The serialized result holds only the root path.
    EXPECT_EQ(json::write_record(*created), R"({"root":")" + root.string() + R"("})");

    // tree_of marks directories with a trailing slash, and a set makes the order irrelevant.
    EXPECT_EQ(tree_of(root),
              (std::set<std::string>{
                  "01_ASSETS/", "01_ASSETS/MUSIQUE/", "01_ASSETS/LOGO/", "01_ASSETS/SEQUENCES/", "01_ASSETS/TEXTES/",
                  "02_PREMIERE/", "03_DAVINCI/", "04_EXPORT/", "CHECKLIST_TEASER.md", "NOTES_MONTAGE.md",
                  "02_PREMIERE/_placer_projet_premiere_ici.txt", "03_DAVINCI/_placer_projet_davinci_ici.txt"}));
    EXPECT_EQ(zv::test::read_file(root / "CHECKLIST_TEASER.md"),
              "# Checklist Teaser Live — Léa & Jean-Marc\n\n- Format : Vertical 9:16 (réseaux)\n- Date : 2025-06-14\n"
              "- Lieu : Château de Vaux\n\n## Assets à réunir\n- [ ] Musique déposée dans 01_ASSETS/MUSIQUE\n"
              "- [ ] Séquences favorites dans 01_ASSETS/SEQUENCES\n- [ ] Texte d'intro validé (01_ASSETS/TEXTES)\n"
              "- [ ] Logo studio dans 01_ASSETS/LOGO\n\n## Montage\n- [ ] Projet Premiere ou DaVinci créé\n"
              "- [ ] Synchronisation musique / plans forts\n- [ ] Étalonnage rapide\n- [ ] Export vers 04_EXPORT\n"
              "- [ ] Relecture avant publication\n");
    EXPECT_EQ(zv::test::read_file(root / "NOTES_MONTAGE.md"),
              "# Notes montage teaser — Léa & Jean-Marc\n\n## Format\n\nVertical 9:16 (réseaux)\n\n## Musique\n\n"
              "Titre lent\npuis rapide\n\n## Texte d'intro\n\nUn oui sous les tilleuls\n\n## Séquences favorites\n\n"
              "Sortie de mairie\n");
    EXPECT_EQ(zv::test::read_file(root / "02_PREMIERE/_placer_projet_premiere_ici.txt"), "");
    EXPECT_EQ(zv::test::read_file(root / "03_DAVINCI/_placer_projet_davinci_ici.txt"), "");

    // started_at=finished_at gives 1, so the row is written with the same start and finish time.
    // The summary holds only the format and the root.
    EXPECT_EQ(app_.quoted("SELECT module_name||'|'||operation_type||'|'||status||'|'||project_id||'|'||"
                          "(started_at=finished_at)||'|'||summary_json FROM operations"),
              "'teaser_live_prep|create_structure|done|p1|1|" +
                  json::write_value(json::Value{{"format", "vertical"}, {"root", root.string()}}) + "'");
    // No report row is written for a teaser.
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM reports"), "0");
}

TEST_F(Teaser, FormatLogoAndEmptyTexts) {
    // Only the exact lowercase "vertical" gives the vertical label. A change of case, a
    // surrounding space, an empty string or any other value falls back to horizontal.
    for (const char* format : {"Vertical", " vertical", "vertical ", "", "carré"}) {
        EXPECT_EQ(teaser_format_label(format), "Horizontal 16:9 (web / écran)") << format;
    }
    EXPECT_EQ(teaser_format_label("vertical"), "Vertical 9:16 (réseaux)");

    auto bare = teaser(parent_.path());
    bare.format = "Vertical";
    bare.has_logo = false;
    bare.location.clear();
    bare.music_notes.clear();
    bare.intro_text.clear();
    // A single space is not treated as empty: it is written as is, while the cleared fields become
    // an em dash.
    bare.sequences_notes = " ";
    bare.event_date = "14 juin 2025";
    ASSERT_TRUE(create_teaser_structure(app_.state, std::nullopt, bare));
    // The folder suffix is still the date's first four characters, so a free-form date gives a cut
    // fragment.
    const fs::path root = parent_ / "TEASER_LÉA_JEAN_MARC_14 j";
    const std::string checklist = zv::test::read_file(root / "CHECKLIST_TEASER.md");
    // The full checklist has 18 line breaks. Dropping the logo line leaves 17.
    EXPECT_EQ(std::count(checklist.begin(), checklist.end(), '\n'), 17);
    EXPECT_THAT(checklist, ::testing::HasSubstr("- Format : Horizontal 16:9 (web / écran)\n- Date : 14 juin 2025\n"
                                                "- Lieu : —\n"));
    EXPECT_THAT(checklist, ::testing::Not(::testing::HasSubstr("LOGO\n")));
    // Without a logo, only the checklist line goes. The LOGO folder is still created.
    EXPECT_TRUE(fs::is_directory(root / "01_ASSETS/LOGO"));
    EXPECT_EQ(zv::test::read_file(root / "NOTES_MONTAGE.md"),
              "# Notes montage teaser — Léa & Jean-Marc\n\n## Format\n\nHorizontal 16:9 (web / écran)\n\n## Musique\n\n"
              "—\n\n## Texte d'intro\n\n—\n\n## Séquences favorites\n\n \n");
    // With no project, project_id is stored as NULL. The summary keeps the raw format text even
    // though the label fell back to horizontal.
    EXPECT_EQ(app_.quoted("SELECT quote(project_id)||'|'||json_extract(summary_json,'$.format') FROM operations"),
              "'NULL|Vertical'");
}

TEST_F(Teaser, ChecksAndRefusalsHaveTheirOwnTexts) {
    // Each row gives a couple name, a date and a parent folder, along with the expected refusal. A
    // non-breaking space counts as a blank name, a date without zero padding is refused, and a
    // whitespace-only parent is refused.
    zv::test::expect_form_refusals(
        teaser(parent_.path()),
        {
            {"\u00a0", "2025-06-14", parent_.path().string(), "Le nom du couple est obligatoire"},
            {"A", "2025-6-14", parent_.path().string(), "La date est obligatoire (AAAA-MM-JJ)"},
            {"A", "2025-06-14", "   ", "Choisissez le dossier parent"},
        },
        [&](const records::TeaserInput& input) { return create_teaser_structure(app_.state, std::nullopt, input); });
    // The refusals created nothing under the parent.
    EXPECT_TRUE(fs::is_empty(parent_.path()));

    ASSERT_TRUE(create_teaser_structure(app_.state, std::nullopt, teaser(parent_.path())));
    // A second identical call finds the folder already there and does not reuse it.
    EXPECT_EQ(create_teaser_structure(app_.state, std::nullopt, teaser(parent_.path())).error(), "TEASER_DIR_EXISTS");
    EXPECT_THAT(create_teaser_structure(app_.state, std::nullopt, teaser(parent_ / "absent")).error(),
                StartsWith("Création du dossier impossible : "));
    // Cut at the zero byte, the parent would be judged in place of the folder named.
    auto cut = teaser(parent_.path());
    // The appended zero byte and letter appear whole in the error message, so the name was judged
    // without being cut.
    cut.parent_dir += std::string("\0b", 2);
    EXPECT_EQ(create_teaser_structure(app_.state, std::nullopt, cut).error(),
              "Création du dossier impossible : Nom Windows ambigu ou réservé refusé : " +
                  parent_.path().filename().string() + std::string("\0b", 2));
    // Only the one successful creation left a row. Refusals and failed creations record nothing.
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "1");
}

// A project folder and a teaser folder for the same couple and date sit side by side under one
// parent, with different prefixes.
TEST_F(Teaser, SitsBesideTheProjectFolderOfTheSameWedding) {
    records::ProjectInput project;
    project.couple_name = "Léa & Jean-Marc";
    project.event_date = "2025-06-14";
    project.parent_dir = parent_.path().string();
    ASSERT_TRUE(create_project_structure(app_.state, project));
    ASSERT_TRUE(create_teaser_structure(app_.state, std::nullopt, teaser(parent_.path())));
    EXPECT_TRUE(fs::is_directory(parent_ / "MARIAGE_LÉA_JEAN_MARC_2025"));
    EXPECT_TRUE(fs::is_directory(parent_ / "TEASER_LÉA_JEAN_MARC_2025"));
}

TEST_F(Teaser, AnOperationThatCannotBeRecordedLeavesTheFolder) {
    // An unknown project id breaks the operations row's foreign key, so recording fails.
    const auto failed = create_teaser_structure(app_.state, std::string("inconnu"), teaser(parent_.path()));
    EXPECT_EQ(failed.error(), "FOREIGN KEY constraint failed");
    // The folder was written before the failed insert and is left in place.
    EXPECT_TRUE(fs::exists(parent_ / "TEASER_LÉA_JEAN_MARC_2025/NOTES_MONTAGE.md"));
    EXPECT_EQ(app_.quoted("SELECT count(*) FROM operations"), "0");

    test::poison(*app_.state.catalogue);
    auto again = teaser(parent_ / "autre");
    EXPECT_EQ(create_teaser_structure(app_.state, std::nullopt, again).error(),
              "poisoned lock: another task failed inside");
    // With the catalogue lock poisoned, the call fails before it creates any folder.
    EXPECT_FALSE(fs::exists(parent_ / "autre"));
}

}  // namespace
}  // namespace zv::commands

/*
 * Checks project creation and lookup. create_project_structure turns a form input into a folder
 * named from the couple and year, builds the numbered tree of folders and markdown notes inside a
 * hidden temporary folder beside it, writes a JSON creation report, and records project, report
 * and operation rows in the catalogue. The tests walk through the naming helpers, the exact files
 * and rows produced, and the failure paths. Those failures are form refusals, taken names, missing
 * or linked parents, faults injected mid-build through an OfflineAttributeSource, a refused
 * catalogue insert and a poisoned catalogue lock. The file ends with list_projects, get_project
 * and serialize_project. Each fixture empties the projects table and provides a fresh temporary
 * parent folder.
 */
#include "operation_fixture.hpp"

#include "commands/projects.hpp"
#include "commands/teaser.hpp"
#include "json/record.hpp"
#include "platform/native_fs.hpp"
#include "support/form_refusals.hpp"
#include "support/tree.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace zv::commands {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using zv::test::tree_of;

// These are the expected subfolders, in the order the creation report lists them.
const std::vector<std::string> kProjectFolders = {
    "01_ADMIN",
    "02_RUSHS/PHOTO",
    "02_RUSHS/VIDEO",
    "02_RUSHS/DRONE",
    "02_RUSHS/AUDIO",
    "03_AUDIO",
    "04_SELECTIONS/CLIENT",
    "04_SELECTIONS/PORTFOLIO",
    "04_SELECTIONS/SITE",
    "04_SELECTIONS/INSTAGRAM",
    "05_MONTAGE/PREMIERE",
    "05_MONTAGE/DAVINCI",
    "05_MONTAGE/PROXIES",
    "06_EXPORTS/TEASER",
    "06_EXPORTS/FILM_LONG",
    "06_EXPORTS/REELS",
    "07_GALERIE_CLIENT/PHOTOS_HD",
    "07_GALERIE_CLIENT/PHOTOS_WEB",
    "07_GALERIE_CLIENT/VIDEOS",
    "08_ARCHIVES",
    "09_RAPPORTS",
};

// The newline in the notes checks that they are copied verbatim into the client sheet. The 2025
// date gives the folder's year.
records::ProjectInput wedding(const fs::path& parent) {
    return records::ProjectInput{
        .couple_name = "Léa & Jean-Marc",
        .event_date = "2025-06-14",
        .location = "Château de Vaux",
        .event_type = "Mariage civil",
        .package_name = "Prestige",
        .photographer = "Anne",
        .videographer = "Paul",
        .assistants = "Hugo, Inès",
        .has_drone = true,
        .has_live_teaser = true,
        .has_album = false,
        .contract_link = "https://contrats.example/42",
        .notes = "Allergie\nau gluten",
        .parent_dir = parent.string(),
    };
}

// Counts newline characters, so a text ending in a newline gives its number of lines.
std::size_t line_count(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class Projects : public ::testing::Test {
protected:
    Projects() { app_.exec("DELETE FROM projects"); }

    std::string count(std::string_view table) { return app_.quoted("SELECT count(*) FROM " + std::string(table)); }

    test::Application app_;
    zv::test::TempDir parent_;
};

// The expected folder name is MARIAGE_, then the couple upper-cased with each run of other
// characters turned into one underscore and trimmed, then _ and the year. For example, ß becomes
// SS, the emoji disappears, and "&" alone leaves an empty slug, hence the double underscore.
TEST(FolderNames, SlugAndYearOverTrickyNames) {
    const struct {
        const char* couple;
        const char* date;
        const char* folder;
    } cases[] = {
        {"Marie & Jean", "2024-06-15", "MARIAGE_MARIE_JEAN_2024"},
        {"marie et jean", "2024-06-15", "MARIAGE_MARIE_ET_JEAN_2024"},
        {"Marie_Jean", "2024-06-15", "MARIAGE_MARIE_JEAN_2024"},
        {"  --Léa & Jean-Marc!! ", "2024-06-15", "MARIAGE_LÉA_JEAN_MARC_2024"},
        {"Strauß", "2024-06-15", "MARIAGE_STRAUSS_2024"},
        {"Zoë 💍 Ana", "2024-06-15", "MARIAGE_ZOË_ANA_2024"},
        {"Ξένια ΚΑΙ Όλγα", "2024-06-15", "MARIAGE_ΞΈΝΙΑ_ΚΑΙ_ΌΛΓΑ_2024"},
        {"Lot n°2", "2024-06-15", "MARIAGE_LOT_N_2_2024"},
        {"&", "2024-06-15", "MARIAGE__2024"},
        // The year: four bytes ending on a character boundary, nothing else required of them...
        {"A", "éé-06-15", "MARIAGE_A_éé"},
        {"A", "..ab-12-2024", "MARIAGE_A_..ab"},
        {"A", "2024", "MARIAGE_A_2024"},
        {"A", "202é-06-15", "MARIAGE_A_XXXX"},
        {"A", "202", "MARIAGE_A_XXXX"},
        {"A", "", "MARIAGE_A_XXXX"},
        // ...but never a separator, a character Windows refuses, or a trailing dot or blank.
        {"A", "15/06/2024", "MARIAGE_A_XXXX"},
        {"A", "20/1-06-15", "MARIAGE_A_XXXX"},
        {"A", "../..-2024", "MARIAGE_A_XXXX"},
        {"A", "20\\4-06-15", "MARIAGE_A_XXXX"},
        {"A", "12:3-06-15", "MARIAGE_A_XXXX"},
        {"A", "202.-06-15", "MARIAGE_A_XXXX"},
        {"A", "20\t4-06-15", "MARIAGE_A_XXXX"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(project_folder_name(c.couple, c.date), c.folder) << c.couple << " / " << c.date;
    }
    EXPECT_EQ(teaser_folder_name("Léa & Jean-Marc", "2024-06-15"), "TEASER_LÉA_JEAN_MARC_2024");
    // Each non-alphanumeric character becomes an underscore, without collapsing runs or changing
    // case. ² counts as alphanumeric here.
    EXPECT_EQ(underscore_non_alphanumeric("a-b é²"), "a_b_é²");
}

TEST_F(Projects, CreationBuildsTheWholeTreeAndRecordsItOnce) {
    const auto created = create_project_structure(app_.state, wedding(parent_.path()));
    ASSERT_TRUE(created) << created.error();
    const fs::path root = parent_ / "MARIAGE_LÉA_JEAN_MARC_2025";
    EXPECT_EQ(created->name, "MARIAGE_LÉA_JEAN_MARC_2025");
    EXPECT_EQ(created->main_folder, root.string());
    EXPECT_EQ(created->status, "active");
    EXPECT_EQ(created->location, "Château de Vaux");
    EXPECT_EQ(get_project(app_.state, created->id), *created) << "the reply and the stored row agree";
    // Only the final folder is left in the parent, so the hidden build folder was renamed or
    // removed.
    EXPECT_THAT(zv::test::names_in(parent_.path()), ElementsAre("MARIAGE_LÉA_JEAN_MARC_2025"))
        << "no hidden folder is left";

    // Folders appear with a trailing slash. A nested one such as "02_RUSHS/PHOTO" also brings its
    // parent "02_RUSHS/".
    std::set<std::string> expected = {"README.md",
                                      "01_ADMIN/FICHE_CLIENT.md",
                                      "01_ADMIN/CHECKLIST_MARIAGE.md",
                                      "05_MONTAGE/NOTES_MONTAGE.md",
                                      "01_ADMIN/SUIVI_LIVRAISON.md",
                                      "09_RAPPORTS/rapport_creation.json"};
    for (const std::string& folder : kProjectFolders) {
        expected.insert(folder + "/");
        if (const auto slash = folder.find('/'); slash != std::string::npos) {
            expected.insert(folder.substr(0, slash + 1));
        }
    }
    EXPECT_EQ(tree_of(root), expected);

    std::string structure;
    for (std::size_t i = 0; i < kProjectFolders.size(); ++i) {
        structure += "    \"" + kProjectFolders[i] + "\"" + (i + 1 < kProjectFolders.size() ? ",\n" : "\n");
    }
    // The file report is indented by two spaces with keys in alphabetical order, both at the top
    // level and inside "project".
    const std::string report = "{\n  \"createdAt\": \"" + created->created_at + "\",\n  \"project\": {\n" +
                               "    \"couple\": \"Léa & Jean-Marc\",\n    \"date\": \"2025-06-14\",\n" +
                               "    \"id\": \"" + created->id + "\",\n    \"location\": \"Château de Vaux\",\n" +
                               "    \"name\": \"MARIAGE_LÉA_JEAN_MARC_2025\"\n  },\n  \"structure\": [\n" + structure +
                               "  ],\n  \"type\": \"project_creation\"\n}";
    EXPECT_EQ(zv::test::read_file(root / "09_RAPPORTS/rapport_creation.json"), report);

    const json::Value compact = json::Value::parse(report);
    // The catalogue stores the same report in compact form.
    EXPECT_EQ(app_.quoted("SELECT content_json FROM reports"), "'" + json::write_value(compact) + "'");
    EXPECT_EQ(
        app_.quoted("SELECT title||'|'||report_type||'|'||file_path||'|'||project_id||'|'||created_at FROM reports"),
        "'Création du projet MARIAGE_LÉA_JEAN_MARC_2025|project_creation|" +
            (root / "09_RAPPORTS/rapport_creation.json").string() + "|" + created->id + "|" + created->created_at +
            "'");
    json::Value folders = json::Value::array();
    for (const std::string& folder : kProjectFolders) folders.push_back(folder);
    // The operation starts and finishes at the creation instant. Its summary holds the folder list
    // and the root path.
    EXPECT_EQ(app_.quoted("SELECT module_name||'|'||operation_type||'|'||status||'|'||project_id||'|'||"
                          "(started_at=finished_at)||'|'||started_at||'|'||summary_json FROM operations"),
              "'wedding_project_generator|create_structure|done|" + created->id + "|1|" + created->created_at + "|" +
                  json::write_value(json::Value{{"folders", folders}, {"root", root.string()}}) + "'");
    // The three flags concatenate as drone 1, live teaser 1, album 0.
    EXPECT_EQ(app_.quoted("SELECT photographer||'|'||assistants||'|'||has_drone||has_live_teaser||has_album||'|'||"
                          "contract_link||'|'||(created_at=updated_at) FROM projects"),
              "'Anne|Hugo, Inès|110|https://contrats.example/42|1'");
}

TEST_F(Projects, GeneratedNotesFollowTheirTemplates) {
    ASSERT_TRUE(create_project_structure(app_.state, wedding(parent_.path())));
    const fs::path root = parent_ / "MARIAGE_LÉA_JEAN_MARC_2025";
    const struct {
        const char* file;
        const char* text;
    } notes[] = {
        {"README.md",
         "# Léa & Jean-Marc — 2025-06-14\n\nProjet généré par Zorvell Karndel.\n\n- Lieu : Château de Vaux\n"
         "- Type : Mariage civil\n- Formule : Prestige\n- Photographe : Anne\n- Vidéaste : Paul\n"
         "- Assistant(s) : Hugo, Inès\n- Drone : oui\n- Teaser live : oui\n- Album : non\n\n## Arborescence\n\n"
         "Ne pas renommer les dossiers numérotés : les modules de la zorvell s'appuient dessus (sauvegardes, tri, "
         "livraison, rapports).\n"},
        {"01_ADMIN/FICHE_CLIENT.md",
         "# Fiche client — Léa & Jean-Marc\n\n| Champ | Valeur |\n|---|---|\n| Couple | Léa & Jean-Marc |\n"
         "| Date | 2025-06-14 |\n| Lieu | Château de Vaux |\n| Type d'événement | Mariage civil |\n"
         "| Formule vendue | Prestige |\n| Contrat | https://contrats.example/42 |\n\n## Notes internes\n\n"
         "Allergie\nau gluten\n"},
        {"01_ADMIN/CHECKLIST_MARIAGE.md",
         "# Checklist mariage\n\n## Avant le jour J\n- [ ] Contrat signé\n- [ ] Acompte reçu\n- [ ] Repérage lieu\n"
         "- [ ] Planning de la journée reçu\n- [ ] Cartes mémoire formatées et testées\n- [ ] Batteries chargées\n\n"
         "## Jour J\n- [ ] Préparatifs\n- [ ] Mairie / cérémonie\n- [ ] Couple\n- [ ] Famille\n- [ ] Décoration\n"
         "- [ ] Soirée / première danse\n\n## Après\n- [ ] Sauvegarde double des cartes\n- [ ] Tri des médias\n"
         "- [ ] Sélection client\n- [ ] Plans drone sauvegardés\n- [ ] Teaser live livré\n- [ ] Galerie livrée\n"
         "- [ ] Avis client demandé\n"},
        {"05_MONTAGE/NOTES_MONTAGE.md",
         "# Notes montage — Léa & Jean-Marc\n\n## Musiques\n\n—\n\n## Moments clés\n\n—\n\n## Directives\n\n—\n"},
        {"01_ADMIN/SUIVI_LIVRAISON.md",
         "# Suivi livraison\n\n| Livrable | Statut | Date |\n|---|---|---|\n| Teaser | À faire | — |\n"
         "| Galerie photos | À faire | — |\n| Film long | À faire | — |\n| Album | À faire | — |\n"},
    };
    for (const auto& note : notes) {
        EXPECT_EQ(zv::test::read_file(root / note.file), note.text) << note.file;
    }
}

TEST_F(Projects, OptionsAndEmptyFieldsChangeOnlyTheirLines) {
    auto bare = wedding(parent_.path());
    bare.has_drone = bare.has_live_teaser = bare.has_album = false;
    bare.contract_link.clear();
    bare.notes.clear();
    bare.location.clear();
    ASSERT_TRUE(create_project_structure(app_.state, bare));
    const fs::path root = parent_ / "MARIAGE_LÉA_JEAN_MARC_2025";

    const std::string checklist = zv::test::read_file(root / "01_ADMIN/CHECKLIST_MARIAGE.md");
    // The full checklist with drone and teaser but no album has 26 lines. Dropping the drone and
    // teaser items leaves 24.
    EXPECT_EQ(line_count(checklist), 24u);
    EXPECT_THAT(checklist,
                ::testing::EndsWith("- [ ] Sélection client\n- [ ] Galerie livrée\n- [ ] Avis client demandé\n"));
    const std::string readme = zv::test::read_file(root / "README.md");
    // An empty location leaves its value blank, while an empty contract or empty notes become a
    // dash.
    EXPECT_THAT(readme, ::testing::HasSubstr("- Lieu : \n"));
    EXPECT_THAT(readme, ::testing::HasSubstr("- Drone : non\n- Teaser live : non\n- Album : non\n"));
    const std::string sheet = zv::test::read_file(root / "01_ADMIN/FICHE_CLIENT.md");
    EXPECT_THAT(sheet, ::testing::HasSubstr("| Lieu |  |\n"));
    EXPECT_THAT(sheet, ::testing::HasSubstr("| Contrat | — |\n"));
    EXPECT_THAT(sheet, ::testing::EndsWith("## Notes internes\n\n—\n"));

    // A second parent is used because the same name would already be taken in the first.
    auto full = wedding(parent_ / "other");
    fs::create_directory(parent_ / "other");
    full.has_album = true;
    full.notes = "  ";
    ASSERT_TRUE(create_project_structure(app_.state, full));
    const fs::path other = parent_ / "other/MARIAGE_LÉA_JEAN_MARC_2025";
    // Adding the album item to the drone and teaser items gives 26 + 1 = 27 lines.
    EXPECT_EQ(line_count(zv::test::read_file(other / "01_ADMIN/CHECKLIST_MARIAGE.md")), 27u);
    EXPECT_THAT(zv::test::read_file(other / "01_ADMIN/FICHE_CLIENT.md"), ::testing::EndsWith("\n\n  \n"))
        << "blanks are not empty";
}

TEST_F(Projects, FormChecksRefuseBeforeAnythingIsMade) {
    // Each row replaces couple, date and parent in the full input. A couple made only of blanks,
    // including the ideographic space, counts as missing.
    zv::test::expect_form_refusals(
        wedding(parent_.path()),
        {
            {" \t\u3000", "2024-06-15", parent_.path().string(), "Le nom du couple est obligatoire"},
            {"A", "2024-06-1", parent_.path().string(), "La date du mariage est obligatoire (AAAA-MM-JJ)"},
            {"A", "2024-06-15", " \t", "Choisissez le dossier parent du projet"},
        },
        [&](const records::ProjectInput& input) { return create_project_structure(app_.state, input); });
    EXPECT_TRUE(zv::test::names_in(parent_.path()).empty());
    EXPECT_EQ(count("projects"), "0");

    auto odd = wedding(parent_.path());
    odd.couple_name = "&";
    odd.event_date = "15/06/2024 au soir";
    const auto accepted = create_project_structure(app_.state, odd);
    ASSERT_TRUE(accepted) << accepted.error();
    // An odd date is accepted, keeps its text as given in the record, and only the folder name
    // falls back to XXXX.
    EXPECT_EQ(accepted->name, "MARIAGE__XXXX");
    EXPECT_EQ(accepted->event_date, "15/06/2024 au soir");

    auto trailing = wedding(parent_.path().string() + "/");
    const auto joined = create_project_structure(app_.state, trailing);
    ASSERT_TRUE(joined) << joined.error();
    // A trailing slash on the parent does not produce a doubled separator.
    EXPECT_EQ(joined->main_folder, parent_.path().string() + "/MARIAGE_LÉA_JEAN_MARC_2025");
}

TEST_F(Projects, ATakenNameIsRefusedAndTheCatalogueStaysUnchanged) {
    ASSERT_TRUE(create_project_structure(app_.state, wedding(parent_.path())));
    EXPECT_EQ(create_project_structure(app_.state, wedding(parent_.path())).error(), "PROJECT_DIR_EXISTS");
    EXPECT_EQ(count("projects"), "1");
    EXPECT_EQ(count("operations"), "1");

    zv::test::TempDir other;
    // The name is taken when a regular file already has it, and also when a dangling link has it.
    other.write("MARIAGE_LÉA_JEAN_MARC_2025", "un fichier");
    EXPECT_EQ(create_project_structure(app_.state, wedding(other.path())).error(), "PROJECT_DIR_EXISTS");
    fs::create_symlink("/nulle/part", other / "MARIAGE_A_2025");
    auto linked = wedding(other.path());
    linked.couple_name = "A";
    EXPECT_EQ(create_project_structure(app_.state, linked).error(), "PROJECT_DIR_EXISTS") << "a dangling link";
    // Both the file and the dangling link are left in place.
    EXPECT_EQ(zv::test::names_in(other.path()).size(), 2u);
}

TEST_F(Projects, AParentThatIsMissingOrALinkIsRefusedWithNothingMade) {
    auto missing = wedding(parent_ / "absent");
    const auto refused = create_project_structure(app_.state, missing);
    EXPECT_THAT(refused.error(), StartsWith("Création du dossier impossible : "));

    zv::test::TempDir real;
    fs::create_directory_symlink(real.path(), parent_ / "lien");
    const auto linked = create_project_structure(app_.state, wedding(parent_ / "lien"));
    // The linked parent is refused by the path guard, and nothing is written into the link's
    // target.
    EXPECT_EQ(linked.error(), "Création du dossier impossible : Lien, jonction ou fichier hors ligne refusé : " +
                                  (parent_ / "lien").string());
    EXPECT_TRUE(zv::test::names_in(real.path()).empty());
    EXPECT_THAT(zv::test::names_in(parent_.path()), ElementsAre("lien"));
    EXPECT_EQ(count("projects"), "0");
}

// Makes the n-th object created after its installation look like a cloud placeholder, which the
// path guard refuses: a fault in the middle of a tree.
class PlaceholderAfter final : public platform::OfflineAttributeSource {
public:
    // Records device and inode of the existing path and of every ancestor up to the root, so that
    // none of them is ever reported offline.
    PlaceholderAfter(const fs::path& existing, std::size_t n) : n_(n) {
        for (fs::path part = existing;; part = part.parent_path()) {
            struct stat info {};
            if (::stat(part.c_str(), &info) == 0) known_.insert({static_cast<std::uint64_t>(info.st_dev), info.st_ino});
            if (part == part.parent_path()) break;
        }
    }

    // Any other identity is numbered by the order in which it is first queried, and only the n-th
    // is reported offline. The index is taken before the push, so a new identity gets the position
    // it is about to occupy. Repeated queries of the same object give the same answer. The mutex
    // and the mutable members let this const override keep its record.
    bool is_offline(const platform::FileIdentity& identity) const override {
        std::lock_guard lock(mutex_);
        if (known_.contains({identity.device, identity.inode})) return false;
        const auto seen = std::find(created_.begin(), created_.end(), identity);
        const auto index = static_cast<std::size_t>(seen - created_.begin());
        if (seen == created_.end()) created_.push_back(identity);
        return index + 1 == n_;
    }

private:
    std::size_t n_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> known_;
    mutable std::mutex mutex_;
    mutable std::vector<platform::FileIdentity> created_;
};

TEST_F(Projects, AFailureMidwayLeavesNeitherATreeNorAHiddenFolder) {
    {
        // The hidden folder is the first object made, "01_ADMIN" the second.
        platform::ScopedOfflineAttributeSource placeholder(std::make_shared<PlaceholderAfter>(parent_.path(), 2));
        const auto failed = create_project_structure(app_.state, wedding(parent_.path()));
        // The refusal of 01_ADMIN is reported, and there is no "incomplete folder" note because
        // everything made was removed.
        EXPECT_THAT(failed.error(), StartsWith("Création dossier 01_ADMIN : Répertoire ou jonction refusé : "));
        EXPECT_THAT(failed.error(), Not(HasSubstr("Dossier incomplet"))) << failed.error();
    }
    EXPECT_TRUE(zv::test::names_in(parent_.path()).empty()) << "what the build made is removed again";
    EXPECT_EQ(count("projects"), "0");

    // The injected source is gone by now, so the same input succeeds.
    const auto retried = create_project_structure(app_.state, wedding(parent_.path()));
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_TRUE(fs::exists(parent_ / "MARIAGE_LÉA_JEAN_MARC_2025/01_ADMIN/SUIVI_LIVRAISON.md"));
}

// Someone drops a file of their own into the hidden folder while the tree is built: it is never
// removed, so the hidden folder stays, and the error says where it is.
class IntruderAfter final : public platform::OfflineAttributeSource {
public:
    // Watches the hidden folders inside this parent.
    explicit IntruderAfter(fs::path parent) : parent_(std::move(parent)) {}

    // "01_ADMIN", once made, is refused as a placeholder; the intruder's file lands just then.
    bool is_offline(const platform::FileIdentity& identity) const override {
        std::lock_guard lock(mutex_);
        // Once 01_ADMIN is recorded, only it stays offline.
        if (admin_) return identity == *admin_;
        // Looks for the hidden folder whose 01_ADMIN matches the queried identity. The intruder's
        // file is written into it, the identity is recorded and refused.
        for (const auto& entry : fs::directory_iterator(parent_)) {
            struct stat info {};
            const fs::path admin = entry.path() / "01_ADMIN";
            if (::stat(admin.c_str(), &info) != 0 || info.st_ino != identity.inode ||
                static_cast<std::uint64_t>(info.st_dev) != identity.device) {
                continue;
            }
            std::ofstream(entry.path() / "a_moi.txt") << "à garder";
            admin_ = identity;
            return true;
        }
        return false;
    }

private:
    fs::path parent_;
    mutable std::mutex mutex_;
    mutable std::optional<platform::FileIdentity> admin_;
};

TEST_F(Projects, AnUnfinishedTreeHoldingSomethingElseStaysAndIsNamed) {
    {
        platform::ScopedOfflineAttributeSource intruder(std::make_shared<IntruderAfter>(parent_.path()));
        const auto failed = create_project_structure(app_.state, wedding(parent_.path()));
        ASSERT_FALSE(failed);
        const auto left = zv::test::names_in(parent_.path());
        ASSERT_EQ(left.size(), 1u);
        // The kept folder is the hidden build folder: a dot-prefixed 36-character identifier with
        // .tmp.
        EXPECT_THAT(*left.begin(), ::testing::MatchesRegex(R"(\.zvkd-[0-9a-f-]{36}\.tmp)"));
        EXPECT_THAT(failed.error(), StartsWith("Création dossier 01_ADMIN : "));
        EXPECT_THAT(failed.error(),
                    ::testing::EndsWith(". Dossier incomplet conservé : " + (parent_ / *left.begin()).string()));
        // 01_ADMIN was removed by the cleanup; only the intruder's file remains.
        EXPECT_EQ(tree_of(parent_ / *left.begin()), (std::set<std::string>{"a_moi.txt"}))
            << "only what the build made goes";
    }
    EXPECT_EQ(count("projects"), "0");
}

// The zero byte would cut the path short at the system calls: the existing "parent" would be
// judged instead of the folder named, and the name would seem taken.
TEST_F(Projects, AParentHoldingAZeroByteIsRefusedByThePathGuard) {
    // The first project takes the name, so a path cut at the zero byte would look taken.
    ASSERT_TRUE(create_project_structure(app_.state, wedding(parent_.path())));
    auto cut = wedding(parent_.path());
    // 9 is the length of "\0ailleurs". The explicit length keeps the zero byte inside the string.
    cut.parent_dir = parent_.path().string() + std::string("\0ailleurs", 9);
    const auto refused = create_project_structure(app_.state, cut);
    // The refusal names the last path component, zero byte and all.
    const std::string name = std::string(parent_.path().filename().string()) + std::string("\0ailleurs", 9);
    EXPECT_EQ(refused.error(), "Création du dossier impossible : Nom Windows ambigu ou réservé refusé : " + name);
    EXPECT_EQ(count("projects"), "1");
}

TEST_F(Projects, ACatalogueFailureKeepsTheWholeFolderAndRecordsNothing) {
    // The trigger makes every insert into reports fail with the message that appears in the error.
    app_.exec(
        "CREATE TRIGGER refuse_reports BEFORE INSERT ON reports BEGIN SELECT RAISE(ABORT, 'rapport refusé'); END");
    const fs::path root = parent_ / "MARIAGE_LÉA_JEAN_MARC_2025";
    EXPECT_EQ(
        create_project_structure(app_.state, wedding(parent_.path())).error(),
        "Enregistrement du projet impossible : rapport refusé. Dossier conservé pour récupération : " + root.string());
    EXPECT_TRUE(fs::exists(root / "09_RAPPORTS/rapport_creation.json")) << "written before the row was refused";
    EXPECT_TRUE(fs::exists(root / "01_ADMIN/SUIVI_LIVRAISON.md"));
    // No project, operation or report row remains after the refused insert.
    EXPECT_EQ(count("projects"), "0");
    EXPECT_EQ(count("operations"), "0");
    EXPECT_TRUE(list_projects(app_.state)->empty());
}

TEST_F(Projects, APoisonedCatalogueRefusesBeforeAnyFolderIsMade) {
    test::poison(*app_.state.catalogue);
    // The catalogue is checked before any folder is made, and all three calls return the same
    // poisoned-lock message.
    for (const auto& failure : {create_project_structure(app_.state, wedding(parent_.path())).error(),
                                list_projects(app_.state).error(), get_project(app_.state, "p").error()}) {
        EXPECT_EQ(failure, "poisoned lock: another task failed inside");
    }
    EXPECT_TRUE(zv::test::names_in(parent_.path()).empty());
}

TEST_F(Projects, ListingAndLookingUp) {
    EXPECT_TRUE(list_projects(app_.state)->empty());
    app_.exec(R"sql(
        INSERT INTO projects(id,name,couple_name,created_at,updated_at,status) VALUES
            ('a','MARIAGE_A','A','2024-01-01T10:00:00+01:00','x','active'),
            ('c','MARIAGE_C',NULL,'2024-03-01T10:00:00+01:00','x','archived'),
            ('b','MARIAGE_B','B','2024-02-01T10:00:00+01:00','x','done');
    )sql");
    const auto listed = list_projects(app_.state);
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> ids;
    for (const auto& project : *listed) ids.push_back(project.id);
    // The list is sorted by created_at, newest first: March, February, January.
    EXPECT_THAT(ids, ElementsAre("c", "b", "a"));
    // A NULL couple name and missing columns come out as empty strings.
    EXPECT_EQ(serialize_project(listed->front()),
              R"({"id":"c","name":"MARIAGE_C","coupleName":"","eventDate":"","location":"","eventType":"",)"
              R"("packageName":"","mainFolder":"","createdAt":"2024-03-01T10:00:00+01:00","status":"archived"})");

    for (const char* id : {"absent", "", "op-1"}) {
        EXPECT_EQ(get_project(app_.state, id).error(), "Projet introuvable") << id;
    }
    // A blob name makes the row unreadable.
    app_.exec("INSERT INTO projects(id,name,created_at,updated_at,status) VALUES ('n',x'00','t','t','active')");
    // get_project reports this row as not found, while list_projects fails with the column type
    // error.
    EXPECT_EQ(get_project(app_.state, "n").error(), "Projet introuvable") << "a row that does not read";
    EXPECT_THAT(list_projects(app_.state).error(), StartsWith("Invalid column type"));
}

}  // namespace
}  // namespace zv::commands

/*
 * Turns a wedding form into a project. It validates the form and derives the folder name from an
 * ICU upper-cased slug and a guarded year. It builds the tree with its generated Markdown notes,
 * then records the project, its creation operation, a pretty-printed report file and the report
 * row in one catalogue transaction. The tree is built before the catalogue lock is taken, so a
 * failed recording leaves the folder on disk and names it in the error. Listing and lookup only
 * read the catalogue under its lock.
 */
#include "commands/projects.hpp"

#include "core/safe_write.hpp"
#include "db/connection.hpp"
#include "db/projects.hpp"
#include "db/reports.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "platform/io_error.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <utility>

namespace zv::commands {

namespace {

using core::dash_when_empty;
using core::join_display_path;
using core::note_text;

// Used when the date's first four bytes cannot serve; it fits a folder name by itself.
constexpr std::string_view kYearUnknown = "XXXX";

// ---- Unicode ----------------------------------------------------------------------------------------

icu::UnicodeString unicode_of(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// Calls `visit` with each code point of the text, in order.
template <class Visit>
void for_each_code_point(const icu::UnicodeString& text, Visit visit) {
    // `moveIndex32` steps over a whole surrogate pair and `char32At` reads the pair as one code
    // point, so each visit gets a full code point, even beyond the BMP.
    for (std::int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
        visit(text.char32At(at));
    }
}

// Digits, letter numbers such as Roman numerals and other numbers such as superscripts count too,
// so "²" and "Ⅻ" stay in a slug.
bool is_alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

void append_code_point(std::string& out, UChar32 c) { text::append_utf8(out, static_cast<char32_t>(c)); }

// ---- the year ---------------------------------------------------------------------------------------

bool ends_on_character_boundary(std::string_view text, std::size_t at) {
    // A UTF-8 continuation byte has the form 10xxxxxx, and cutting before one splits a character.
    // For "abcé" (61 62 63 C3 A9), the byte at index 4 is A9, so 4 is no boundary. The end of the
    // text always counts as one.
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U;
}

// What may stand at the end of a folder name on every system the studio's folders travel to.
bool fits_end_of_folder_name(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and the characters forbidden in Windows names are refused; bytes from 0x80
        // up, which belong to non-ASCII characters, pass.
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\\"*:<>?|").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return !text.ends_with('.') && !text.ends_with(' ');
}

// ---- the project's notes ----------------------------------------------------------------------------

std::string yes_no(bool flag) { return flag ? "oui" : "non"; }

// The form's fields are concatenated into the lines as typed, and the three options are written as
// oui or non.
std::string readme(const records::ProjectInput& input) {
    return note_text({
        "# " + input.couple_name + " — " + input.event_date,
        "",
        "Projet généré par Zorvell Karndel.",
        "",
        "- Lieu : " + input.location,
        "- Type : " + input.event_type,
        "- Formule : " + input.package_name,
        "- Photographe : " + input.photographer,
        "- Vidéaste : " + input.videographer,
        "- Assistant(s) : " + input.assistants,
        "- Drone : " + yes_no(input.has_drone),
        "- Teaser live : " + yes_no(input.has_live_teaser),
        "- Album : " + yes_no(input.has_album),
        "",
        "## Arborescence",
        "",
        // One sentence over two literals, not two lines.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "Ne pas renommer les dossiers numérotés : les modules de la zorvell s'appuient dessus (sauvegardes, tri, "
        "livraison, rapports).",
    });
}

// Only the contract link and the notes get a dash when empty; an empty location gives "| Lieu |
// |".
std::string client_sheet(const records::ProjectInput& input) {
    return note_text({
        "# Fiche client — " + input.couple_name,
        "",
        "| Champ | Valeur |",
        "|---|---|",
        "| Couple | " + input.couple_name + " |",
        "| Date | " + input.event_date + " |",
        "| Lieu | " + input.location + " |",
        "| Type d'événement | " + input.event_type + " |",
        "| Formule vendue | " + input.package_name + " |",
        "| Contrat | " + dash_when_empty(input.contract_link) + " |",
        "",
        "## Notes internes",
        "",
        dash_when_empty(input.notes),
    });
}

std::string wedding_checklist(const records::ProjectInput& input) {
    std::string text = note_text({
        "# Checklist mariage",
        "",
        "## Avant le jour J",
        "- [ ] Contrat signé",
        "- [ ] Acompte reçu",
        "- [ ] Repérage lieu",
        "- [ ] Planning de la journée reçu",
        "- [ ] Cartes mémoire formatées et testées",
        "- [ ] Batteries chargées",
        "",
        "## Jour J",
        "- [ ] Préparatifs",
        "- [ ] Mairie / cérémonie",
        "- [ ] Couple",
        "- [ ] Famille",
        "- [ ] Décoration",
        "- [ ] Soirée / première danse",
        "",
        "## Après",
        "- [ ] Sauvegarde double des cartes",
        "- [ ] Tri des médias",
        "- [ ] Sélection client",
    });
    // The optional items come after the fixed "Après" list, in the order drone, teaser, album, and
    // before the two closing items.
    if (input.has_drone) text += note_text({"- [ ] Plans drone sauvegardés"});
    if (input.has_live_teaser) text += note_text({"- [ ] Teaser live livré"});
    if (input.has_album) text += note_text({"- [ ] Sélection album validée"});
    text += note_text({"- [ ] Galerie livrée", "- [ ] Avis client demandé"});
    return text;
}

// Only the couple's name comes from the form; each section holds a dash to be filled in later.
std::string editing_notes(const records::ProjectInput& input) {
    return note_text({
        "# Notes montage — " + input.couple_name,
        "",
        "## Musiques",
        "",
        "—",
        "",
        "## Moments clés",
        "",
        "—",
        "",
        "## Directives",
        "",
        "—",
    });
}

std::string delivery_tracking() {
    return note_text({
        "# Suivi livraison",
        "",
        "| Livrable | Statut | Date |",
        "|---|---|---|",
        "| Teaser | À faire | — |",
        "| Galerie photos | À faire | — |",
        "| Film long | À faire | — |",
        "| Album | À faire | — |",
    });
}

// ---- recording a project ----------------------------------------------------------------------------

// The pretty form of the creation report: two blanks per level, ": " after keys, no final line feed.
void append_pretty(std::string& out, const json::Value& value, std::size_t depth) {
    // Scalars and empty containers are written compactly, so `{}` and `[]` never get an inner line
    // break.
    const bool is_object = value.is_object();
    if ((!is_object && !value.is_array()) || value.empty()) {
        json::append_json_value(out, value);
        return;
    }
    out += is_object ? "{\n" : "[\n";
    std::size_t index = 0;
    for (auto item = value.begin(); item != value.end(); ++item, ++index) {
        // Items sit one level deeper than their bracket. `{"a":[1]}` gives `{\n  "a": [\n    1\n
        // ]\n}`.
        out.append(2 * (depth + 1), ' ');
        if (is_object) {
            json::append_json_string(out, item.key());
            out += ": ";
        }
        append_pretty(out, item.value(), depth + 1);
        out += index + 1 < value.size() ? ",\n" : "\n";
    }
    out.append(2 * depth, ' ');
    out += is_object ? '}' : ']';
}

// The 21 folder paths in `kProjectTreeFolders` order, shared by the report and the operation
// summary.
json::Value folder_list() {
    json::Value folders = json::Value::array();
    for (const std::string_view folder : kProjectTreeFolders) folders.push_back(std::string(folder));
    return folders;
}

// The keys of a value come out in ascending byte order, which is the report's own order: createdAt,
// project (couple, date, id, location, name), structure, type.
json::Value creation_report(const records::Project& project) {
    return json::Value{
        {"createdAt", project.created_at},
        {"project",
         {{"couple", project.couple_name},
          {"date", project.event_date},
          {"id", project.id},
          {"location", project.location},
          {"name", project.name}}},
        {"structure", folder_list()},
        {"type", "project_creation"},
    };
}

// Compact JSON of the folder list and the root path text returned by the tree builder, stored with
// the creation operation.
std::string operation_summary(const std::string& root) {
    return json::write_value(json::Value{{"folders", folder_list()}, {"root", root}});
}

// A file of the project's own tree, written below the project's folder as its root.
platform::IoResult<void> write_project_file(const std::string& main_folder, const std::string& path,
                                            std::string_view bytes) {
    const auto root = ZV_TRY(core::OutputRoot::pin(main_folder, false));
    return core::write_file_verified(root, path, bytes);
}

// The database step: one transaction under the catalogue lock, the report file written inside it.
// Leaving early drops the transaction, which rolls it back.

std::expected<void, std::string> record_project(const AppState& state, const records::Project& project,
                                                const records::ProjectInput& input) {
    // The lock guard is declared before the transaction, so on any early return the transaction is
    // destroyed first and rolls back while the lock is still held.
    auto held = ZV_TRY(lock_catalogue(state));
    sqlite3& db = database(held);
    auto transaction = ZV_TRY(db::Transaction::begin(db));
    ZV_TRY(db::insert_project(db, project, input));
    ZV_TRY(db::insert_project_creation_operation(db, project, operation_summary(project.main_folder)));

    // The same value gives the pretty file and the row's compact `content_json`, so both hold the
    // same data.
    const json::Value report = creation_report(project);
    std::string pretty;
    append_pretty(pretty, report, 0);
    // Built from `main_folder`, this is the full path text, and that same text is stored as the
    // row's `file_path`.
    const std::string report_path =
        join_display_path(join_display_path(project.main_folder, "09_RAPPORTS"), "rapport_creation.json");
    // The file is written before the commit. A failed write rolls the rows back, but a file
    // already written stays on disk if the report insert or the commit fails later.
    if (auto written = write_project_file(project.main_folder, report_path, pretty); !written) {
        return std::unexpected("Écriture du rapport : " + platform::error_text(written.error()));
    }
    const db::NewReport row{.project_id = project.id,
                            .report_type = "project_creation",
                            .title = "Création du projet " + project.name,
                            .content_json = json::write_value(report),
                            .file_path = report_path,
                            .created_at = project.created_at};
    ZV_TRY(db::insert_report(db, row));
    ZV_TRY(transaction.commit());
    return {};
}

// The checks run in this order and only the first failure is reported. The date is checked by
// length alone: any text of ten bytes or more passes, and `folder_year` later decides whether its
// first four bytes make a year.
std::optional<std::string_view> first_refusal(const records::ProjectInput& input) {
    if (text::is_blank(input.couple_name)) return kCoupleNameRequiredMessage;
    if (input.event_date.size() < 10) return kWeddingDateRequiredMessage;
    if (text::is_blank(input.parent_dir)) return kProjectParentRequiredMessage;
    return std::nullopt;
}

}  // namespace

// ---- folder names -------------------------------------------------------------------------------------

std::string underscore_non_alphanumeric(std::string_view text) {
    std::string out;
    // Unlike `folder_slug`, this keeps case and writes one "_" for each rejected code point, so "a
    // & b" gives "a___b".
    for_each_code_point(unicode_of(text), [&](UChar32 c) {
        if (is_alphanumeric(c)) {
            append_code_point(out, c);
        } else {
            out += '_';
        }
    });
    return out;
}

std::string folder_slug(std::string_view text) {
    icu::UnicodeString upper = unicode_of(text);
    // The whole string is upper-cased before the alphanumeric test, since the full mapping can
    // change the number of code points.
    upper.toUpper(icu::Locale::getRoot());
    std::string slug;
    bool separator_pending = false;
    for_each_code_point(upper, [&](UChar32 c) {
        if (!is_alphanumeric(c)) {
            // A separator is owed only after a kept character, so leading runs vanish, and a
            // trailing run sets the flag with nothing after it to write it. In "Léa & Jean", " & "
            // yields a single "_" when "J" arrives.
            separator_pending = !slug.empty();
            return;
        }
        if (separator_pending) slug += '_';
        separator_pending = false;
        append_code_point(slug, c);
    });
    return slug;
}

std::string folder_year(std::string_view event_date) {
    // `substr(0, 4)` would split a character whose bytes straddle index 4, so such dates, and any
    // shorter than four bytes, give "XXXX".
    if (event_date.size() < 4 || !ends_on_character_boundary(event_date, 4)) return std::string(kYearUnknown);
    const std::string_view year = event_date.substr(0, 4);
    // "2024-06-15" gives "2024"; "20/4-06-15" gives "XXXX" because of the slash.
    return fits_end_of_folder_name(year) ? std::string(year) : std::string(kYearUnknown);
}

std::string project_folder_name(std::string_view couple_name, std::string_view event_date) {
    // An empty slug still yields a name: an empty couple name with year 2024 gives
    // "MARIAGE__2024".
    return "MARIAGE_" + folder_slug(couple_name) + "_" + folder_year(event_date);
}

std::vector<core::TreeFile> project_tree_files(const records::ProjectInput& input) {
    return {
        {"README.md", readme(input)},
        {"01_ADMIN/FICHE_CLIENT.md", client_sheet(input)},
        {"01_ADMIN/CHECKLIST_MARIAGE.md", wedding_checklist(input)},
        {"05_MONTAGE/NOTES_MONTAGE.md", editing_notes(input)},
        {"01_ADMIN/SUIVI_LIVRAISON.md", delivery_tracking()},
    };
}

std::expected<std::string, std::string> create_project_tree(const records::ProjectInput& input) {
    // The plan bundles the exists code, a message prefix, the 21 folders and the five notes for
    // `build_folder_tree` to apply below the parent folder.
    const core::FolderTreePlan plan{kProjectDirExistsCode, "Création dossier ", kProjectTreeFolders,
                                    project_tree_files(input)};
    // The name is computed here and again in `create_project_structure` from the same two inputs,
    // so the recorded name matches the folder.
    return core::build_folder_tree(input.parent_dir, project_folder_name(input.couple_name, input.event_date), plan);
}

// ---- projects -----------------------------------------------------------------------------------------

std::string serialize_project(const records::Project& project) { return json::write_record(project); }

std::expected<std::vector<records::Project>, std::string> list_projects(const AppState& state) {
    auto held = ZV_TRY(lock_catalogue(state));
    return ZV_TRY(db::list_projects(database(held)));
}

std::expected<records::Project, std::string> get_project(const AppState& state, std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    // An empty optional gives the not-found message, while a failure to take the lock returns its
    // own text through `ZV_TRY`.
    auto project = db::load_project(database(held), id);
    if (!project) return std::unexpected(std::string(kProjectNotFoundMessage));
    return std::move(*project);
}

std::expected<records::Project, std::string> create_project_structure(const AppState& state,
                                                                      const records::ProjectInput& input) {
    if (const auto refusal = first_refusal(input)) return std::unexpected(std::string(*refusal));
    // A tree that could not be recorded afterwards would only be left for the user to clear away.
    if (state.catalogue->is_poisoned()) return std::unexpected(std::string(runtime::kPoisonedLockMessage));

    // No catalogue lock is held while the folders are made; the poison check above reflects one
    // instant, and the lock can still fail later in `record_project`.
    const std::string root = ZV_TRY(create_project_tree(input));

    // The id, name and creation time are fixed once, so the rows, the report file and the returned
    // project all share them.
    const records::Project project{
        .id = runtime::new_uuid(),
        .name = project_folder_name(input.couple_name, input.event_date),
        .couple_name = input.couple_name,
        .event_date = input.event_date,
        .location = input.location,
        .event_type = input.event_type,
        .package_name = input.package_name,
        .main_folder = root,
        .created_at = runtime::now_rfc3339(),
        .status = "active",
    };
    // The root path goes into the error because nothing removes the kept folder.
    if (auto recorded = record_project(state, project, input); !recorded) {
        return std::unexpected("Enregistrement du projet impossible : " + recorded.error() +
                               ". Dossier conservé pour récupération : " + root);
    }
    return project;
}

}  // namespace zv::commands

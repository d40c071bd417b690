/*
 * Builds a live-teaser folder from the form input and records its creation.
 * create_teaser_structure checks the form and refuses early on a poisoned catalogue lock. It then
 * builds the tree through the shared folder-tree builder and inserts one operation row under the
 * lock. The two markdown sheets are assembled from lines with note_text, and empty optional fields
 * are shown through dash_when_empty.
 */
#include "commands/teaser.hpp"

#include "db/teasers.hpp"
#include "json/writer.hpp"
#include "runtime/timestamp.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

namespace {

using core::dash_when_empty;
using core::note_text;

std::string checklist(const records::TeaserInput& input) {
    std::string text = note_text({
        "# Checklist Teaser Live — " + input.couple_name,
        "",
        "- Format : " + teaser_format_label(input.format),
        "- Date : " + input.event_date,
        "- Lieu : " + dash_when_empty(input.location),
        "",
        "## Assets à réunir",
        "- [ ] Musique déposée dans 01_ASSETS/MUSIQUE",
        "- [ ] Séquences favorites dans 01_ASSETS/SEQUENCES",
        "- [ ] Texte d'intro validé (01_ASSETS/TEXTES)",
    });
    // The logo line is added only when has_logo is set, and it falls between the intro-text line
    // and the editing section; the 01_ASSETS/LOGO folder is in the folder list either way.
    if (input.has_logo) text += note_text({"- [ ] Logo studio dans 01_ASSETS/LOGO"});
    text += note_text({
        "",
        "## Montage",
        "- [ ] Projet Premiere ou DaVinci créé",
        "- [ ] Synchronisation musique / plans forts",
        "- [ ] Étalonnage rapide",
        "- [ ] Export vers 04_EXPORT",
        "- [ ] Relecture avant publication",
    });
    return text;
}

// Each free-text section always appears, with its heading; dash_when_empty fills a section whose
// input is empty.
std::string notes(const records::TeaserInput& input) {
    return note_text({
        "# Notes montage teaser — " + input.couple_name,
        "",
        "## Format",
        "",
        teaser_format_label(input.format),
        "",
        "## Musique",
        "",
        dash_when_empty(input.music_notes),
        "",
        "## Texte d'intro",
        "",
        dash_when_empty(input.intro_text),
        "",
        "## Séquences favorites",
        "",
        dash_when_empty(input.sequences_notes),
    });
}

std::optional<std::string_view> first_refusal(const records::TeaserInput& input) {
    // The checks run in a fixed order (name, date, parent folder), so only the first missing field
    // is reported.
    if (text::is_blank(input.couple_name)) return kCoupleNameRequiredMessage;
    // Only the length is checked: any text of 10 characters or more passes, and a 9-character text
    // is refused whatever it holds.
    if (input.event_date.size() < 10) return kTeaserDateRequiredMessage;
    if (text::is_blank(input.parent_dir)) return kTeaserParentRequiredMessage;
    return std::nullopt;
}

std::expected<void, std::string> record_teaser_creation(const AppState& state,
                                                        const std::optional<std::string>& project_id,
                                                        const records::TeaserInput& input, const std::string& root) {
    auto held = ZV_TRY(lock_catalogue(state));
    // The stamp is taken after the lock is held, just before the insert.
    const std::string stamp = runtime::now_rfc3339();
    // The operation's summary holds only the chosen format text and the created folder's path
    // text.
    const std::string summary = json::write_value(json::Value{{"format", input.format}, {"root", root}});
    ZV_TRY(db::insert_teaser_creation_operation(database(held), project_id, stamp, summary));
    return {};
}

}  // namespace

std::string teaser_folder_name(std::string_view couple_name, std::string_view event_date) {
    return "TEASER_" + folder_slug(couple_name) + "_" + folder_year(event_date);
}

std::string teaser_format_label(std::string_view format) {
    // Any text other than exactly "vertical", the empty text included, gets the horizontal label.
    return format == "vertical" ? "Vertical 9:16 (réseaux)" : "Horizontal 16:9 (web / écran)";
}

std::vector<core::TreeFile> teaser_tree_files(const records::TeaserInput& input) {
    // The two marker files have empty contents and sit in 02_PREMIERE and 03_DAVINCI, which are in
    // the plan's folder list.
    return {
        {"CHECKLIST_TEASER.md", checklist(input)},
        {"NOTES_MONTAGE.md", notes(input)},
        {"02_PREMIERE/_placer_projet_premiere_ici.txt", ""},
        {"03_DAVINCI/_placer_projet_davinci_ici.txt", ""},
    };
}

std::expected<std::string, std::string> create_teaser_tree(const records::TeaserInput& input) {
    // The plan carries the code used when the folder already exists, the "Création " label, the
    // seven folders and the four files.
    const core::FolderTreePlan plan{kTeaserDirExistsCode, "Création ", kTeaserTreeFolders, teaser_tree_files(input)};
    return core::build_folder_tree(input.parent_dir, teaser_folder_name(input.couple_name, input.event_date), plan);
}

std::expected<TeaserResult, std::string> create_teaser_structure(const AppState& state,
                                                                 const std::optional<std::string>& project_id,
                                                                 const records::TeaserInput& input) {
    if (const auto refusal = first_refusal(input)) return std::unexpected(std::string(*refusal));
    // A tree that could not be recorded afterwards would only be left for the user to clear away.
    if (state.catalogue->is_poisoned()) return std::unexpected(std::string(runtime::kPoisonedLockMessage));

    // The tree is built before the lock is taken, so no file work happens while the catalogue is
    // held.
    auto root = ZV_TRY(create_teaser_tree(input));
    // If the recording fails, the folder stays on disk and the error text is returned in place of
    // the result.
    ZV_TRY(record_teaser_creation(state, project_id, input, root));
    return TeaserResult{std::move(root)};
}

}  // namespace zv::commands

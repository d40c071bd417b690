#pragma once

// The folder of a live-teaser edit, "TEASER_{slug}_{year}": seven numbered folders for the assets,
// the two editing programs and the export, a checklist, a notes sheet and two empty marker files.
// Its creation is recorded as a finished operation, attached to a project when one is named.

#include "commands/app_state.hpp"
#include "commands/projects.hpp"
#include "records/teaser_input.hpp"

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kTeaserDirExistsCode = "TEASER_DIR_EXISTS";
inline constexpr std::string_view kTeaserDateRequiredMessage = "La date est obligatoire (AAAA-MM-JJ)";
inline constexpr std::string_view kTeaserParentRequiredMessage = "Choisissez le dossier parent";

inline constexpr std::array<std::string_view, 7> kTeaserTreeFolders = {
    "01_ASSETS/MUSIQUE", "01_ASSETS/LOGO", "01_ASSETS/SEQUENCES", "01_ASSETS/TEXTES",
    "02_PREMIERE",       "03_DAVINCI",     "04_EXPORT",
};

// The reply of `create_teaser_structure`.
struct TeaserResult {
    std::string root;  // the teaser folder's path text

    friend bool operator==(const TeaserResult&, const TeaserResult&) = default;

    static constexpr std::string_view json_name = "TeaserResult";
    static constexpr auto json_fields = std::make_tuple(json::field<&TeaserResult::root>("root"));
};

// "TEASER_{slug}_{year}", with the slug and year of the project folder.
std::string teaser_folder_name(std::string_view couple_name, std::string_view event_date);

// "Vertical 9:16 (réseaux)" for exactly "vertical", else "Horizontal 16:9 (web / écran)".
std::string teaser_format_label(std::string_view format);

// The four generated files, in the order they are written.
std::vector<core::TreeFile> teaser_tree_files(const records::TeaserInput& input);

// The teaser folder tree of the input (its checks already made); gives the folder's path text.
// Built as a project tree is: whole under its name, or not there at all.
std::expected<std::string, std::string> create_teaser_tree(const records::TeaserInput& input);

// Checks the form, builds the tree without the catalogue lock, then records one finished
// `teaser_live_prep` / `create_structure` operation. When that insert fails (a project id that names
// no project, a poisoned lock) the folder stays and the reply is the database's text.
std::expected<TeaserResult, std::string> create_teaser_structure(const AppState& state,
                                                                 const std::optional<std::string>& project_id,
                                                                 const records::TeaserInput& input);

}  // namespace zv::commands

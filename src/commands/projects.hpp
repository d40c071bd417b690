#pragma once

// Wedding projects: the catalogue's `projects` rows, and the project folder "MARIAGE_{slug}_{year}"
// with its 21 numbered folders and five generated notes, which the other tools lean on. Also the
// folder names that the teaser folder shares.

#include "commands/app_state.hpp"
#include "core/folder_tree.hpp"
#include "db/projects.hpp"
#include "records/project_input.hpp"
#include "records/studio_records.hpp"

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kProjectDirExistsCode = "PROJECT_DIR_EXISTS";
inline constexpr std::string_view kCoupleNameRequiredMessage = "Le nom du couple est obligatoire";
inline constexpr std::string_view kWeddingDateRequiredMessage = "La date du mariage est obligatoire (AAAA-MM-JJ)";
inline constexpr std::string_view kProjectParentRequiredMessage = "Choisissez le dossier parent du projet";
inline constexpr std::string_view kProjectNotFoundMessage = "Projet introuvable";

// ---- folder names -------------------------------------------------------------------------------

// Every character that is neither alphabetic nor numeric (in the Unicode sense) replaced by "_".
std::string underscore_non_alphanumeric(std::string_view text);

// The name upper-cased with the full Unicode mapping (ß gives SS), every run of characters that are
// neither letters nor digits written as one "_", none at either end; empty when no letter or digit
// remains. "Léa & Jean-Marc" gives "LÉA_JEAN_MARC".
std::string folder_slug(std::string_view text);

// The first four bytes of the date when they end on a character boundary and can stand at the end
// of a folder name, else "XXXX". Four bytes holding a path separator ("/", "\"), a control or
// another character that a Windows name cannot hold, or ending in "." or a blank, give "XXXX": the
// year must never turn the folder's name into a path, nor into a name Windows reads differently.
std::string folder_year(std::string_view event_date);

// "MARIAGE_{slug}_{year}".
std::string project_folder_name(std::string_view couple_name, std::string_view event_date);

// ---- folder trees -------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 21> kProjectTreeFolders = {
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

// The five notes of a project folder, in the order they are written.
std::vector<core::TreeFile> project_tree_files(const records::ProjectInput& input);

// The project folder tree of the input (its checks already made); gives the folder's path text.
std::expected<std::string, std::string> create_project_tree(const records::ProjectInput& input);

// ---- projects -----------------------------------------------------------------------------------

// The row mapping lives with the projects' statements.
using db::read_project_row;

std::string serialize_project(const records::Project& project);

// Every project, newest first by the text of its creation time.
std::expected<std::vector<records::Project>, std::string> list_projects(const AppState& state);

// The project with that id; "Projet introuvable" when none is, or when the catalogue fails.
std::expected<records::Project, std::string> get_project(const AppState& state, std::string_view id);

// Checks the form, builds the project folder tree without holding the catalogue lock, then in one
// transaction records the project, the finished "create_structure" operation, the creation report
// file "09_RAPPORTS/rapport_creation.json" and its report row. A failure of that last step leaves
// the complete folder on disk and nothing in the catalogue: "Enregistrement du projet impossible :
// {}. Dossier conservé pour récupération : {}". A poisoned catalogue lock is refused before any
// folder is made.
std::expected<records::Project, std::string> create_project_structure(const AppState& state,
                                                                      const records::ProjectInput& input);

}  // namespace zv::commands

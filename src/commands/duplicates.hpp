#pragma once

// The duplicate finder page's four long commands: the analysis, the quarantine of the copies the
// user chose, and the preview and the restore of a quarantine session. The quarantine and the
// restore are recorded on their operation with the journal they wrote; the analysis and the
// preview record nothing.

#include "commands/app_state.hpp"
#include "commands/long_command_runner.hpp"
#include "core/duplicates.hpp"
#include "core/quarantine.hpp"
#include "db/operations.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kDuplicatesModuleName = "media_duplicate_finder";
inline constexpr std::string_view kChosenFolderMissing = "Le dossier choisi n'existe pas";
inline constexpr std::string_view kNothingSelected = "Aucun fichier sélectionné";
inline constexpr std::string_view kSessionJournalAbsent =
    "Journal de session absent ; aucune archive vérifiable dans la base studio";
inline constexpr std::string_view kArchivedJournalsAmbiguous =
    "Plusieurs journaux archivés correspondent à cette session ; récupération ambiguë";

// The journal to read for a quarantine session, and the checksum it must have when it is an
// archived copy.
struct SessionJournal {
    std::filesystem::path path;
    std::optional<std::string> expected_sha256;
};

// The session's own "metadata/journal.jsonl" when it holds one. Otherwise the session folder must
// be named by its id ("Session invalide" for a name that is not text, the UUID reading's text for
// one that is not a UUID), and the journals of the catalogue's quarantines are searched for the
// one archived copy whose first line carries that id: a studio backup's copy, found through its
// folder's manifest, which gives the checksum it must have. None: "Journal de session absent ;
// aucune archive vérifiable dans la base studio"; two: kArchivedJournalsAmbiguous.
std::expected<SessionJournal, std::string> locate_quarantine_journal(const AppState& state,
                                                                     const std::filesystem::path& session_dir);

LongOutcome<core::DuplicateReport> find_duplicates(LongCommandCall& call, const std::string& folder);
LongOutcome<core::QuarantineResult> quarantine_duplicates(LongCommandCall& call, const std::string& source_folder,
                                                          const std::vector<std::string>& files,
                                                          const std::string& quarantine_dir);
LongOutcome<core::RestoreReport> preview_quarantine_restore(LongCommandCall& call, const std::string& session_dir,
                                                            const std::string& source_folder);
LongOutcome<core::RestoreReport> restore_quarantine(LongCommandCall& call, const std::string& session_dir,
                                                    const std::string& source_folder);

}  // namespace zv::commands

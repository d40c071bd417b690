#pragma once

// The duplicate quarantine and its restore. Chosen redundant copies are moved, never deleted, into
// a new session folder of the quarantine folder, each in a folder of its own, every move journalled
// before and after it. The restore rebuilds from that journal alone what was moved, refuses the
// whole session when its journal cannot be trusted, and moves back only the files whose content it
// can prove, never over an existing file.

#include "core/media_sort.hpp"
#include "json/field.hpp"
#include "records/journal_event.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::core {

inline constexpr std::string_view kQuarantineFilesFolder = "files";
inline constexpr std::string_view kQuarantineMetadataFolder = "metadata";
inline constexpr std::string_view kQuarantineRestoresFolder = "restores";

inline constexpr std::string_view kEmptyOrRepeatedSelection = "Sélection vide ou chemins répétés";
inline constexpr std::string_view kKeepOneCopy = "Au moins un exemplaire de chaque groupe doit être conservé";
inline constexpr std::string_view kKeptCopyChanged = "Exemplaire conservé modifié depuis l'analyse";
inline constexpr std::string_view kNoLongerDuplicate =
    "Un fichier sélectionné n'est plus un doublon vérifié ; relancez l'analyse";
inline constexpr std::string_view kSourceNameMissing = "Nom source absent";

struct QuarantineItem {
    std::string original;                    // the resolved selected path, display form
    std::optional<std::string> quarantined;  // where a file stands after the move, if one does
    bool ok = false;
    std::optional<std::string> error;

    friend bool operator==(const QuarantineItem&, const QuarantineItem&) = default;

    static constexpr std::string_view json_name = "QuarantineItem";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&QuarantineItem::original>("original"), json::field<&QuarantineItem::quarantined>("quarantined"),
        json::field<&QuarantineItem::ok>("ok"), json::field<&QuarantineItem::error>("error"));
};

struct QuarantineResult {
    std::uint64_t moved = 0;
    std::uint64_t failed = 0;    // items not ok, plus one when the closing line could not be written
    std::string quarantine_dir;  // the session folder, display form
    std::optional<std::string> journal_error;
    std::vector<QuarantineItem> results;  // in selection order

    friend bool operator==(const QuarantineResult&, const QuarantineResult&) = default;

    static constexpr std::string_view json_name = "QuarantineResult";
    static constexpr auto json_fields = std::make_tuple(json::field<&QuarantineResult::moved>("moved"),
                                                        json::field<&QuarantineResult::failed>("failed"),
                                                        json::field<&QuarantineResult::quarantine_dir>("quarantineDir"),
                                                        json::field<&QuarantineResult::journal_error>("journalError"),
                                                        json::field<&QuarantineResult::results>("results"));
};

// Lets a test act before the move of the selected file of that index (from 0).
struct QuarantineHooks {
    std::function<void(std::size_t index)> before_move;
};

// Checks the selection against a fresh analysis of the source folder (every chosen file still a
// verified duplicate, every group keeping an unchosen copy whose content has not changed), then
// moves the chosen files into a new session folder. Every refusal comes before anything is created
// or moved. Each group's kept copy is recorded (identity, size, modification time) rather than held
// open, and checked again just before each of its group's copies moves: a chosen file whose kept
// copy changed or vanished meanwhile stays where it is, its item failed with "Exemplaire conservé
// modifié depuis l'analyse".
std::expected<QuarantineResult, std::string> quarantine_duplicate_copies(
    const std::filesystem::path& source, std::span<const std::filesystem::path> selected,
    const std::filesystem::path& quarantine_dir, const JournalAttachment& attach, const QuarantineHooks& hooks = {});

// ---- restore ----------------------------------------------------------------------------------

inline constexpr std::string_view kRestoreReady = "ready";
inline constexpr std::string_view kRestoreUnverified = "unverified";
inline constexpr std::string_view kRestoreAlreadyRestored = "already_restored";
inline constexpr std::string_view kRestoreConflict = "conflict";
inline constexpr std::string_view kRestoreRestored = "restored";
inline constexpr std::string_view kRestoreError = "error";

inline constexpr std::string_view kOldQuarantine =
    "Ancienne quarantaine : journal de session vérifiable absent. Conserver les fichiers et le manifeste pour "
    "récupération manuelle.";
inline constexpr std::string_view kJournalTooLarge = "Journal trop volumineux";
inline constexpr std::string_view kArchivedJournalChecksum = "Empreinte du journal archivé incorrecte";
inline constexpr std::string_view kJournalInconsistent = "Journal incohérent : version, session ou séquence";
inline constexpr std::string_view kJournalUnknownState = "État de journal inconnu";
inline constexpr std::string_view kRecoveryPathNotOfSession = "Chemin de récupération non conforme à la session";
inline constexpr std::string_view kChecksumMissing = "Empreinte absente";
inline constexpr std::string_view kChecksumInvalid = "Empreinte invalide";
inline constexpr std::string_view kContradictoryOrigin = "Origine contradictoire dans le journal";
inline constexpr std::string_view kNoDurableIntent = "Aucune intention durable récupérable";
inline constexpr std::string_view kQuarantinedChecksumDiffers =
    "Empreinte différente : fichier conservé en quarantaine";
inline constexpr std::string_view kOriginalPathTaken = "Le chemin d'origine est occupé ; aucun écrasement autorisé";
inline constexpr std::string_view kInvalidSession = "Session invalide";

inline constexpr std::uint64_t kMaxJournalBytes = 64ULL << 20U;
// How much of a candidate journal is read to tell which session it belongs to.
inline constexpr std::size_t kFirstJournalLineMaxBytes = std::size_t{1} << 20U;

struct RestoreItem {
    std::string original;
    std::string quarantined;
    std::string checksum;
    std::string status;
    std::optional<std::string> error;

    friend bool operator==(const RestoreItem&, const RestoreItem&) = default;

    static constexpr std::string_view json_name = "RestoreItem";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&RestoreItem::original>("original"), json::field<&RestoreItem::quarantined>("quarantined"),
        json::field<&RestoreItem::checksum>("checksum"), json::field<&RestoreItem::status>("status"),
        json::field<&RestoreItem::error>("error"));
};

struct RestoreReport {
    std::vector<RestoreItem> items;  // by quarantined path text, byte order
    std::uint64_t restored = 0;
    bool incomplete_journal = false;  // empty, or its last line cut
    std::optional<std::string> journal_path;

    friend bool operator==(const RestoreReport&, const RestoreReport&) = default;

    static constexpr std::string_view json_name = "RestoreReport";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&RestoreReport::items>("items"), json::field<&RestoreReport::restored>("restored"),
                        json::field<&RestoreReport::incomplete_journal>("incompleteJournal"),
                        json::field<&RestoreReport::journal_path>("journalPath"));
};

// One moved file as the journal tells it: the last accepted line of its quarantined path.
struct RestoreEntry {
    std::string original;
    std::string quarantined;
    std::string checksum;
};

// The statuses of a plan: what each file's two places hold now, by SHA-256.
std::vector<RestoreItem> classify_restore_items(std::span<const RestoreEntry> entries);

// The journal of a session, when the session folder holds it; archived journals are found by the
// command, through the catalogue.
std::filesystem::path live_quarantine_journal(const std::filesystem::path& session_dir);

// The first event of a file that may be a journal: its first line, read up to its line feed and
// never beyond the first MiB. Nothing when the file cannot be opened as a plain file (a link, a
// folder, a missing file) or when that line is not a journal line; a failed read is an error.
std::expected<std::optional<records::JournalEvent>, std::string> read_first_journal_event(
    const std::filesystem::path& journal);

// Whether the text reads as a UUID (8-4-4-4-12 hexadecimal digits).
bool reads_as_uuid(std::string_view text);

// The preview: the journal verified line by line against the session and the source folder, then
// each file classified. Changes nothing on disk. A journal that cannot be trusted fails as a whole.
std::expected<RestoreReport, std::string> plan_quarantine_restore(const std::filesystem::path& session_dir,
                                                                  const std::filesystem::path& source,
                                                                  const std::filesystem::path& journal,
                                                                  const std::optional<std::string>& expected_sha256);

// The preview, then every ready file moved back by the verified move, journalled in a new restore
// journal under "metadata/restores" that is attached before the first move. Nothing ready: nothing
// written.
std::expected<RestoreReport, std::string> restore_quarantined_files(const std::filesystem::path& session_dir,
                                                                    const std::filesystem::path& source,
                                                                    const std::filesystem::path& journal,
                                                                    const std::optional<std::string>& expected_sha256,
                                                                    const JournalAttachment& attach);

}  // namespace zv::core

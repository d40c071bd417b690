/*
 * Keeps the studio-wide settings as one JSON text in the studio_settings row keyed 'studio'.
 * Loading reads that row or falls back to the defaults. Validation trims and checks a record in
 * memory and on the file system only. Storing upserts the serialized record with the current time
 * and does not check it again, so a save runs validation first. The unnamed helpers walk UTF-8
 * code points to find refused characters.
 */
#include "db/studio_settings_store.hpp"

#include "db/guarded.hpp"
#include "db/statement.hpp"
#include "platform/path_text.hpp"
#include "runtime/timestamp.hpp"
#include "text/blank.hpp"
#include "text/utf8.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <string_view>

namespace zv::db {
namespace {

// Because the upsert below conflicts on key, this query yields at most one row.
constexpr std::string_view kSettingsKeyQuery = "SELECT value_json FROM studio_settings WHERE key='studio'";
// The upsert replaces value_json and updated_at of the single 'studio' row, or inserts it on the
// first save.
constexpr std::string_view kStoreStatement =
    "INSERT INTO studio_settings(key,value_json,updated_at) VALUES('studio',?1,?2) ON CONFLICT(key) DO UPDATE SET "
    "value_json=excluded.value_json,updated_at=excluded.updated_at";

// Names are limited in code points, e-mail and prefix in UTF-8 bytes: 200 'é' pass the name check
// at 400 bytes, while 41 'é' (82 bytes) exceed the prefix limit.
constexpr std::size_t kMaxNameCharacters = 200;
constexpr std::size_t kMaxEmailBytes = 320;
constexpr std::size_t kMaxPrefixBytes = 80;
constexpr std::uint32_t kMinCacheMb = 64;
constexpr std::uint32_t kMaxCacheMb = 8192;

// Unicode's general category Cc: the C0 controls, delete and the C1 controls.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The characters refused in Windows file names; the export prefix is checked against them.
bool is_forbidden_in_file_name(char32_t c) {
    constexpr std::u32string_view forbidden = U"<>:\"/\\|?*";
    return forbidden.find(c) != std::u32string_view::npos;
}

template <class Predicate>
bool any_code_point(std::string_view text, Predicate predicate) {
    // found holds the predicate's result for the last code point visited, and the callback returns
    // false at the first match so the walk can stop there with true.
    bool found = false;
    text::for_each_code_point(text, [&](char32_t c) {
        found = predicate(c);
        return !found;
    });
    return found;
}

bool valid_email(std::string_view email) {
    if (email.empty()) return true;
    return email.size() <= kMaxEmailBytes && email.find('@') != std::string_view::npos &&
           !any_code_point(email, text::is_white_space);
}

bool valid_prefix(std::string_view prefix) {
    // An empty prefix fails, as does "clip:" (':') or one holding a tab (a control).
    return !prefix.empty() && prefix.size() <= kMaxPrefixBytes &&
           !any_code_point(prefix, [](char32_t c) { return is_control(c) || is_forbidden_in_file_name(c); });
}

// An empty path means no default folder and passes.
std::expected<void, std::string> check_folder(const std::string& folder) {
    // Links are followed; a path that cannot be looked at, or that holds a zero byte, counts as missing.
    if (folder.empty() || platform::names_existing_folder(folder)) return {};
    return std::unexpected("Dossier indisponible : " + folder);
}

}  // namespace

std::expected<records::StudioSettings, std::string> load_studio_settings(sqlite3& db) {
    return guarded([&]() -> std::expected<records::StudioSettings, std::string> {
        auto statement = ZV_TRY(Statement::prepare(db, kSettingsKeyQuery));
        const std::optional<std::string> stored = ZV_TRY(query_optional_row(statement, first_column_text));
        // The defaults are returned without being written, so the row stays absent until a save.
        if (!stored.has_value()) return records::default_studio_settings();
        return records::parse_studio_settings(*stored);
    });
}

std::expected<records::StudioSettings, std::string> validate_studio_settings(records::StudioSettings settings) {
    return guarded([&]() -> std::expected<records::StudioSettings, std::string> {
        // The name is trimmed before counting, so a name of spaces counts 0 and fails.
        settings.studio_name = std::string(text::trim_white_space(settings.studio_name));
        const std::size_t name_length = text::count_code_points(settings.studio_name);
        if (name_length == 0 || name_length > kMaxNameCharacters) {
            return std::unexpected(std::string("Nom du studio obligatoire (200 caractères maximum)"));
        }
        if (!valid_email(settings.contact_email)) return std::unexpected(std::string("Adresse e-mail invalide"));
        if (!valid_prefix(settings.export_prefix)) return std::unexpected(std::string("Préfixe de fichier invalide"));
        if (settings.thumbnail_cache_mb < kMinCacheMb || settings.thumbnail_cache_mb > kMaxCacheMb) {
            return std::unexpected(std::string("Cache compris entre 64 et 8192 Mo"));
        }
        // The folder checks run last because they touch the file system.
        ZV_TRY(check_folder(settings.default_project_folder));
        ZV_TRY(check_folder(settings.default_export_folder));
        return std::move(settings);
    });
}

std::expected<void, std::string> store_studio_settings(sqlite3& db, const records::StudioSettings& settings) {
    return guarded([&]() -> std::expected<void, std::string> {
        const std::string text = records::serialize_studio_settings(settings);
        const std::string now = runtime::now_rfc3339();
        ZV_TRY(execute_statement(db, kStoreStatement, text, now));
        return {};
    });
}

}  // namespace zv::db

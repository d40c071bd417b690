#pragma once

// The program's updates: the check asks the maker's server for its release manifest and keeps a
// newer release for the install; the install downloads the package, verifies its minisign
// signature against the configured public key (the signed version must be the offered one), and
// starts it only while no operation runs and no result waits to be stored, then ends the process.
//
// The release manifest at the update endpoint:
//   {"version": "0.3.0", "notes": "…", "pub_date": "2026-12-01T08:30:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<base64 of the .minisig file>"}}}
// The signature's trusted comment names the version as "version:0.3.0".

#include "commands/app_state.hpp"
#include "json/field.hpp"
#include "runtime/poison_mutex.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zv::commands {

// A release manifest is a few hundred bytes and a package some tens of megabytes: anything far
// larger is refused before it is held in memory, let alone verified.
inline constexpr std::uint64_t kManifestSizeLimit = std::uint64_t{1} << 20;  // 1 Mio
inline constexpr std::uint64_t kPackageSizeLimit = std::uint64_t{1} << 30;   // 1 Gio

// Where updates come from and how they are trusted: settings of the program, never secrets.
struct UpdateSource {
    std::string endpoint;    // HTTPS address of the release manifest
    std::string public_key;  // base64 of a minisign public-key file
    std::string current_version;
    std::string ca_file;  // empty: the system's certificate authorities
    std::string platform = "linux-x86_64";
    std::chrono::seconds request_timeout{20};
    std::chrono::seconds stall_limit{60};
    std::uint64_t manifest_size_limit = kManifestSizeLimit;
    std::uint64_t package_size_limit = kPackageSizeLimit;
};

// A newer release found by the last check, with what its download needs.
struct OfferedRelease {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> date;  // in the reply's date form
    std::string url;
    std::string signature;
};

// What the last successful check found; shared by every task of the two update commands.
using UpdateSlot = runtime::PoisonMutex<std::optional<OfferedRelease>>;

enum class UpdateErrorKind { network, manifest_unavailable, package_unavailable, signature_invalid, failed };

struct UpdateError {
    UpdateErrorKind kind = UpdateErrorKind::failed;
    std::string message;
};

// "{CODE}: {message}", the code chosen by the kind.
std::string update_error_text(const UpdateError& error);

// An RFC 3339 date-time as "YYYY-MM-DD H:MM:SS.f +HH:MM:SS" (hour without a leading zero, the
// fraction's trailing zeros dropped but one digit kept); nothing when the text is no such date.
std::optional<std::string> format_release_date(std::string_view rfc3339);

// Fetches and reads the release manifest; a release is offered only when it is newer than the
// running version.
std::expected<std::optional<OfferedRelease>, UpdateError> fetch_update_offer(const UpdateSource& source);

// Downloads the release's package and verifies its signature and signed version. Progress is told
// after each chunk: the bytes so far and the announced total.
using DownloadProgress = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;
std::expected<std::string, UpdateError> download_release(const UpdateSource& source, const OfferedRelease& release,
                                                         const DownloadProgress& progress);

// Writes the package as an executable file in a new private (0700) temporary folder and starts it
// in a session of its own, so that it outlives this process.
std::expected<void, UpdateError> start_installer(std::string_view package);

std::string serialize_update_check(std::string_view current_version, const std::optional<OfferedRelease>& available);
// The payload of every "app-update-progress" event: the bytes downloaded so far, and the size of
// the whole package when the server told it.
struct UpdateProgress {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;

    friend bool operator==(const UpdateProgress&, const UpdateProgress&) = default;

    static constexpr std::string_view json_name = "UpdateProgress";
    static constexpr auto json_fields = std::make_tuple(json::field<&UpdateProgress::downloaded>("downloaded"),
                                                        json::field<&UpdateProgress::total>("total"));
};

std::string serialize_update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total);

// The check command: the reply's JSON text.
std::expected<std::string, std::string> check_app_update(const UpdateSource& source, UpdateSlot& slot);

// Refuses while an operation is queued or running, or a finished result waits to be stored. The
// caller holds the catalogue lock.
std::expected<void, std::string> refuse_install_while_active(sqlite3& db, const AppState& state);

// What the install does to the world, replaceable in tests.
struct InstallEffects {
    std::function<void(std::string_view payload_json)> emit_progress;
    std::function<std::expected<void, UpdateError>(std::string_view package)> install = start_installer;
    std::function<void()> end_process;
};

// The install command. It answers only when it fails: on success the installer runs and the
// process ends.
std::expected<void, std::string> install_app_update(const UpdateSource& source, UpdateSlot& slot, const AppState& state,
                                                    std::string_view expected_version, const InstallEffects& effects);

}  // namespace zv::commands

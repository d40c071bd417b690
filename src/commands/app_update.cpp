/*
 * Checks for, downloads and starts an application update. A check fetches the release manifest
 * over HTTPS, keeps an offer only when its version is above the running one, and stores the
 * outcome, empty or not, in the update slot. An install reads that slot back, refuses when it is
 * empty or names another version than the caller expects, downloads the package, verifies its
 * minisign signature and signed version, and hands the bytes to the install effect. The catalogue
 * lock is taken before the download to refuse early, then again for the final check, and that
 * second hold is kept until the process ends. Failures carry a kind that update_error_text turns
 * into a coded prefix.
 */
#include "commands/app_update.hpp"

#include "commands/pending_results.hpp"
#include "db/operations.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "platform/io_error.hpp"
#include "platform/opener.hpp"
#include "text/failure.hpp"
#include "text/semantic_version.hpp"
#include "update/https_client.hpp"
#include "update/minisign.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace zv::commands {
namespace {

constexpr std::string_view kNoCheckedUpdate = "Aucune mise à jour vérifiée : relancer la recherche.";
constexpr std::string_view kAnnouncedUpdateChanged = "La mise à jour annoncée a changé : relancer la recherche.";
constexpr std::string_view kBlockedByOperation =
    "UPDATE_BLOCKED_ACTIVE_OPERATION: une opération est en cours. Attendre sa fin avant d’installer la mise à jour.";

// Wraps a kind and a text as a failed result, so each failure site returns in one expression.
std::unexpected<UpdateError> update_failure(UpdateErrorKind kind, std::string message) {
    return std::unexpected(UpdateError{kind, std::move(message)});
}

// A size bound as the user reads it: "1 Gio", "1 Mio", else in bytes.
std::string size_limit_text(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    constexpr std::uint64_t gibibyte = std::uint64_t{1} << 30;
    // The larger unit is tried first because a multiple of a gibibyte is also one of a mebibyte:
    // 1073741824 gives "1 Gio", 5242880 gives "5 Mio", 1500 gives "1500 octets", and a bound of 0
    // reads "0 Gio".
    if (bytes % gibibyte == 0) return std::to_string(bytes / gibibyte) + " Gio";
    if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " Mio";
    return std::to_string(bytes) + " octets";
}

// The endpoint must name the secure protocol; the scheme's letter case does not matter.
bool is_https_address(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    // A text shorter than the scheme is refused before any character is indexed.
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return false;
    }
    return true;
}

// A transfer refused for its size is no network fault: it gets the kind and text of `too_large`.
UpdateError transfer_failure(update::HttpsFailure failure, UpdateError too_large) {
    if (failure.kind == update::HttpsFailure::Kind::body_over_limit) return too_large;
    // Every other transport failure becomes a network error carrying the transport's own text.
    return UpdateError{UpdateErrorKind::network, std::move(failure.message)};
}

// ---- release manifest -------------------------------------------------------------------------

std::expected<std::string, UpdateError> text_field(const json::Value& object, const char* key, UpdateErrorKind kind) {
    const auto found = object.find(key);
    // A missing key and a value that is not a string give the same text, under whichever kind the
    // caller passes.
    if (found == object.end() || !found->is_string()) {
        return update_failure(kind, std::string("champ « ") + key + " » absent ou invalide dans le manifeste");
    }
    return found->get<std::string>();
}

std::expected<std::optional<std::string>, UpdateError> optional_text_field(const json::Value& object, const char* key) {
    const auto found = object.find(key);
    // An absent key and an explicit null both mean no value; only a present value of another type
    // is an error, always of kind manifest_unavailable.
    if (found == object.end() || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) {
        return update_failure(UpdateErrorKind::manifest_unavailable,
                              std::string("champ « ") + key + " » invalide dans le manifeste");
    }
    return std::optional<std::string>(found->get<std::string>());
}

std::expected<text::SemanticVersion, UpdateError> version_of(const std::string& text) {
    auto version = text::parse_semantic_version(text);
    // An unparsable version is of kind failed rather than manifest_unavailable, and this applies
    // to the running version too.
    if (!version) return update_failure(UpdateErrorKind::failed, "version invalide : " + text);
    return std::move(*version);
}

// The platform's package in the manifest: its address and signature.
std::expected<void, UpdateError> read_platform_entry(const json::Value& manifest, const std::string& platform,
                                                     OfferedRelease& release) {
    const auto platforms = manifest.find("platforms");
    // An absent platforms key, one that is not an object, a missing platform name or an entry that
    // is not an object all give the same text.
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform) ||
        !(*platforms)[platform].is_object()) {
        return update_failure(UpdateErrorKind::manifest_unavailable, "aucun paquet pour la plateforme " + platform);
    }
    const json::Value& entry = (*platforms)[platform];
    auto url = ZV_TRY(text_field(entry, "url", UpdateErrorKind::manifest_unavailable));
    auto signature = ZV_TRY(text_field(entry, "signature", UpdateErrorKind::manifest_unavailable));
    // Both fields are read before either is stored, so a failure on the signature leaves the
    // release without a new address.
    release.url = std::move(url);
    release.signature = std::move(signature);
    return {};
}

std::expected<std::optional<OfferedRelease>, UpdateError> read_release_manifest(const std::string& body,
                                                                                const UpdateSource& source) {
    const json::Value manifest = json::Value::parse(body, nullptr, false);
    // Unreadable text is caught through is_discarded, and well-formed JSON that is not an object
    // is refused with the same text.
    if (manifest.is_discarded() || !manifest.is_object()) {
        return update_failure(UpdateErrorKind::manifest_unavailable, "manifeste de mise à jour illisible");
    }
    auto version_text = ZV_TRY(text_field(manifest, "version", UpdateErrorKind::manifest_unavailable));
    auto offered = ZV_TRY(version_of(version_text));
    auto current = ZV_TRY(version_of(source.current_version));
    // An offer equal to or older than the running version is no update: a successful empty result,
    // returned before notes, date or the platform entry are read, so a manifest lacking a package
    // for this platform still checks clean.
    if (text::compare_semantic_versions(offered, current) <= 0) return std::optional<OfferedRelease>();

    OfferedRelease release;
    release.version = std::move(version_text);
    auto notes = ZV_TRY(optional_text_field(manifest, "notes"));
    release.notes = std::move(notes);
    auto date = ZV_TRY(optional_text_field(manifest, "pub_date"));
    if (date) {
        // The date is reformatted at once; a date that is present but not in the accepted form
        // refuses the whole manifest.
        release.date = format_release_date(*date);
        if (!release.date) {
            return update_failure(UpdateErrorKind::manifest_unavailable, "date de publication invalide : " + *date);
        }
    }
    ZV_TRY(read_platform_entry(manifest, source.platform, release));
    return std::optional<OfferedRelease>(std::move(release));
}

// ---- dates ------------------------------------------------------------------------------------

std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
    // The bound check comes first, so a text too short for the field gives no value instead of
    // reading past its end.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Callers read two or four digits, so the value stays far below the limit of int.
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Pads to two digits only: 7 gives "07", 12 stays "12".
std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// ---- install ----------------------------------------------------------------------------------

std::expected<void, UpdateError> write_executable(const std::filesystem::path& file, std::string_view bytes) {
    // O_CREAT with O_EXCL fails on any existing file, and O_NOFOLLOW on a link, so the bytes only
    // ever go to a newly made file; mode 0700 leaves it to its owner, runnable.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return update_failure(UpdateErrorKind::failed, platform::error_text(platform::IoError::last_os()));
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may store fewer bytes than asked, so the loop resumes at the offset; a count of
        // zero is taken as a failure, which also keeps the loop from spinning.
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count <= 0) {
            // The error is captured before close, since close could change the system error.
            const auto error = platform::IoError::last_os();
            ::close(fd);
            return update_failure(UpdateErrorKind::failed, platform::error_text(error));
        }
        written += static_cast<std::size_t>(count);
    }
    // Both calls run even when the flush fails, so the descriptor is released on every path.
    const bool flushed = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!flushed || !closed) {
        return update_failure(UpdateErrorKind::failed, platform::error_text(platform::IoError::last_os()));
    }
    return {};
}

// The lock is held only for this check and released on return, before the download begins.
std::expected<void, std::string> guard_install(const AppState& state) {
    auto held = ZV_TRY(lock_catalogue(state));
    return refuse_install_while_active(database(held), state);
}

}  // namespace

std::string update_error_text(const UpdateError& error) {
    std::string_view code = "UPDATE_FAILED";
    // Each kind maps to its code and failed keeps "UPDATE_FAILED"; a network error with text
    // "timeout" reads "UPDATE_NETWORK: timeout".
    switch (error.kind) {
        case UpdateErrorKind::network: code = "UPDATE_NETWORK"; break;
        case UpdateErrorKind::manifest_unavailable: code = "UPDATE_MANIFEST_UNAVAILABLE"; break;
        case UpdateErrorKind::package_unavailable: code = "UPDATE_PACKAGE_UNAVAILABLE"; break;
        case UpdateErrorKind::signature_invalid: code = "UPDATE_SIGNATURE_INVALID"; break;
        case UpdateErrorKind::failed: break;
    }
    return std::string(code) + ": " + error.message;
}

std::optional<std::string> format_release_date(std::string_view text) {
    const auto year = digits_at(text, 0, 4);
    const auto month = digits_at(text, 5, 2);
    const auto day = digits_at(text, 8, 2);
    const auto hour = digits_at(text, 11, 2);
    const auto minute = digits_at(text, 14, 2);
    const auto second = digits_at(text, 17, 2);
    // The digit reads are tested first; once all six succeed the text holds at least 19
    // characters, so the separator indexes from 4 to 16 are in range. A second of 60 is accepted.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':' || *month < 1 ||
        *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    // The seconds end at index 19; a fraction is optional, but once its dot is there it must hold
    // one to nine digits.
    std::size_t at = 19;
    std::string fraction;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') fraction += text[at++];
        if (fraction.empty() || fraction.size() > 9) return std::nullopt;
    }
    // Padded to nine digits then stripped of trailing zeros: "120" becomes "12", and no fraction
    // at all becomes "0".
    fraction.resize(9, '0');
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    std::string offset;
    // The rest must be exactly the zone, so trailing text is refused and an empty zone fails
    // because its size is not 6.
    const std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z") {
        offset = "+00:00:00";
    } else {
        const auto zone_hours = digits_at(zone, 1, 2);
        const auto zone_minutes = digits_at(zone, 4, 2);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !zone_hours || !zone_minutes) {
            return std::nullopt;
        }
        // A zone of minus zero is written with a plus sign, so "-00:00", "+00:00" and "Z" all give
        // "+00:00:00".
        const bool negative = zone[0] == '-' && (*zone_hours != 0 || *zone_minutes != 0);
        offset = std::string(negative ? "-" : "+") + two_digits(*zone_hours) + ":" + two_digits(*zone_minutes) + ":00";
    }
    // The date part is copied as written, the hour loses its leading zero, and minutes and seconds
    // keep two digits.
    return std::string(text.substr(0, 10)) + " " + std::to_string(*hour) + ":" + two_digits(*minute) + ":" +
           two_digits(*second) + "." + fraction + " " + offset;
}

std::expected<std::optional<OfferedRelease>, UpdateError> fetch_update_offer(const UpdateSource& source) {
    // The endpoint is refused before any network use: an empty one first, then one without the
    // secure scheme.
    if (source.endpoint.empty()) return update_failure(UpdateErrorKind::failed, "aucune adresse de mise à jour");
    if (!is_https_address(source.endpoint)) {
        return update_failure(UpdateErrorKind::failed, "adresse de mise à jour non sécurisée (HTTPS requis)");
    }
    // The manifest request uses the configured request timeout and the manifest's own size bound.
    const update::HttpsOptions options{source.request_timeout, source.stall_limit, source.ca_file,
                                       source.manifest_size_limit};
    auto response = update::https_get(source.endpoint, options);
    if (!response) {
        return std::unexpected(transfer_failure(
            std::move(response.error()),
            {UpdateErrorKind::manifest_unavailable, "manifeste de mise à jour trop volumineux (plus de " +
                                                        size_limit_text(source.manifest_size_limit) + ")"}));
    }
    // Only 200 is accepted here, whereas the package below takes any 2xx status.
    if (response->status != 200) {
        return update_failure(UpdateErrorKind::manifest_unavailable,
                              "le serveur a répondu " + std::to_string(response->status));
    }
    return read_release_manifest(response->body, source);
}

std::expected<std::string, UpdateError> download_release(const UpdateSource& source, const OfferedRelease& release,
                                                         const DownloadProgress& progress) {
    // The public key is parsed before the transfer, so a bad key costs no download and is reported
    // as a signature fault.
    auto key = update::parse_minisign_public_key(source.public_key);
    if (!key) return update_failure(UpdateErrorKind::signature_invalid, std::move(key.error()));
    std::uint64_t downloaded = 0;
    // The package request passes a request timeout of zero where the manifest passes the
    // configured one; the stall limit, the CA file and the package's size bound apply.
    const update::HttpsOptions options{std::chrono::seconds(0), source.stall_limit, source.ca_file,
                                       source.package_size_limit};
    auto response = update::https_get(release.url, options, [&](std::size_t chunk, std::optional<std::uint64_t> total) {
        // Chunks are summed so the progress reports bytes received so far, together with the total
        // when the transfer knows it.
        downloaded += chunk;
        if (progress) progress(downloaded, total);
    });
    if (!response) {
        // A package over its bound is of kind failed, unlike the manifest case, which is
        // manifest_unavailable.
        return std::unexpected(transfer_failure(
            std::move(response.error()),
            {UpdateErrorKind::failed,
             "paquet de mise à jour trop volumineux (plus de " + size_limit_text(source.package_size_limit) + ")"}));
    }
    if (response->status < 200 || response->status >= 300) {
        return update_failure(UpdateErrorKind::package_unavailable,
                              "le serveur a répondu " + std::to_string(response->status) + " pour le paquet");
    }
    // The signature covers the whole body; its trusted comment must then name exactly the
    // announced version, so a validly signed package of another version is refused.
    auto comment = update::verify_minisign(response->body, release.signature, *key);
    if (!comment) return update_failure(UpdateErrorKind::signature_invalid, std::move(comment.error()));
    const std::string signed_version = update::trusted_comment_field(*comment, "version");
    // A comment without a version field yields an empty text, which is refused here rather than
    // compared.
    if (signed_version.empty()) {
        return update_failure(UpdateErrorKind::signature_invalid, "la signature ne nomme aucune version");
    }
    if (signed_version != release.version) {
        return update_failure(
            UpdateErrorKind::signature_invalid,
            "version signée " + signed_version + " différente de la version annoncée " + release.version);
    }
    return std::move(response->body);
}

std::expected<void, UpdateError> start_installer(std::string_view package) {
    // TMPDIR is used only when set to an absolute path; otherwise the folder goes under /tmp.
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = (temporary != nullptr && *temporary == '/' ? std::string(temporary) : std::string("/tmp")) +
                          "/zorvell-update-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern then names the newly made
    // folder, which POSIX gives mode 0700.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return update_failure(UpdateErrorKind::failed, platform::error_text(platform::IoError::last_os()));
    }
    const std::filesystem::path installer = std::filesystem::path(pattern) / "installer";
    // The installer name is fresh inside a folder just made, so the exclusive create of
    // write_executable does not meet an earlier file.
    ZV_TRY(write_executable(installer, package));
    // setsid -f starts the installer in a session of its own and returns at once, so that the
    // installer goes on after this process ends.
    if (auto started = platform::spawn_and_wait({"setsid", "-f", installer.string()}); !started) {
        return update_failure(UpdateErrorKind::failed, "installateur non démarré : " + started.error());
    }
    return {};
}

std::string serialize_update_check(std::string_view current_version, const std::optional<OfferedRelease>& available) {
    // An absent text is written as JSON null, a present one as a quoted, escaped string.
    auto optional_text = [](std::string& out, const std::optional<std::string>& value) {
        if (value) {
            json::append_json_string(out, *value);
        } else {
            out += "null";
        }
    };
    std::string out = "{\"currentVersion\":";
    json::append_json_string(out, current_version);
    out += ",\"available\":";
    // With no offer the object closes at once, giving the current version and an available field
    // of null.
    if (!available) {
        out += "null}";
        return out;
    }
    out += "{\"version\":";
    json::append_json_string(out, available->version);
    out += ",\"notes\":";
    optional_text(out, available->notes);
    out += ",\"date\":";
    optional_text(out, available->date);
    out += "}}";
    return out;
}

std::string serialize_update_progress(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    return json::write_record(UpdateProgress{downloaded, total});
}

std::expected<std::string, std::string> check_app_update(const UpdateSource& source, UpdateSlot& slot) {
    // The fetch runs without the slot lock; only storing its outcome takes it.
    auto found = fetch_update_offer(source);
    if (!found) return std::unexpected(update_error_text(found.error()));
    auto held = slot.lock();
    // A poisoned slot lock refuses with the lock's own message, and the offer found is then
    // neither stored nor returned.
    if (!held) return std::unexpected(std::string(held.error().message()));
    **held = *found;
    return serialize_update_check(source.current_version, *found);
}

std::expected<void, std::string> refuse_install_while_active(sqlite3& db, const AppState& state) {
    // An active operation refuses first; only then is pending persistence checked.
    const std::optional<std::string> active = ZV_TRY(db::find_active_operation(db));
    if (active) return std::unexpected(std::string(kBlockedByOperation));
    return refuse_pending_persistence(state);
}

std::expected<void, std::string> install_app_update(const UpdateSource& source, UpdateSlot& slot, const AppState& state,
                                                    std::string_view expected_version, const InstallEffects& effects) {
    std::optional<OfferedRelease> release;
    {
        // The offer is copied out and the slot released before the long download, so a check can
        // still run meanwhile.
        auto held = slot.lock();
        if (!held) return std::unexpected(std::string(held.error().message()));
        release = **held;
    }
    if (!release) return std::unexpected(std::string(kNoCheckedUpdate));
    // The expected version ties the install to the offer the user saw; a check that stored another
    // version in between makes the install refuse.
    if (release->version != expected_version) return std::unexpected(std::string(kAnnouncedUpdateChanged));
    // Refusing before the download spares a transfer that the final check would reject anyway.
    ZV_TRY(guard_install(state));

    auto package =
        download_release(source, *release, [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
            // Progress is sent only when an emitter is set, as serialized JSON.
            if (effects.emit_progress) effects.emit_progress(serialize_update_progress(downloaded, total));
        });
    if (!package) return std::unexpected(update_error_text(package.error()));

    // From the last check until the process ends the catalogue stays locked, so that no command
    // or operation can start between the check and the installer.
    auto held = ZV_TRY(lock_catalogue(state));
    // The check is repeated under the held lock because an operation or pending persistence may
    // have begun during the download.
    ZV_TRY(refuse_install_while_active(database(held), state));
    // On an install failure the guard goes out of scope on return, so the catalogue lock is
    // released again.
    if (auto installed = effects.install(*package); !installed) {
        return std::unexpected(update_error_text(installed.error()));
    }
    if (effects.end_process) {
        effects.end_process();
    } else {
        // Without an end_process effect the process stops at once with status 0, skipping
        // destructors and exit handlers, so the guard is never released.
        std::_Exit(0);
    }
    // Reached only when the end_process effect returns.
    return {};
}

}  // namespace zv::commands

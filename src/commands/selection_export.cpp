/*
 * Carries a photo export from the request to its summary. run_photo_export validates the request
 * on the calling thread, then export_photos runs in the blocking pool: it pins the destination,
 * copies each listed photo through that pinned folder and finally writes a JSON manifest of the
 * copies that succeeded. A failed copy or a failed manifest is added to the summary's issue list
 * instead of ending the export, and `failed` is set from that list at the end. export_selection
 * and export_ordered differ only in the request's ordered slug, which picks both the copy names
 * and the manifest's file name.
 */
#include "commands/selection_export.hpp"

#include "core/export_naming.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "core/safe_write.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "platform/io_error.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <utility>

namespace zv::commands {

namespace {

namespace fs = std::filesystem;

// The presence of the slug alone decides the manifest's name; its text plays no part here.
std::string_view manifest_name_of(const PhotoExportRequest& request) {
    return request.ordered_slug ? kCarouselManifestName : kSelectionManifestName;
}

// The last name of the path ("b" for "/a/b/" as well as for "/a/b"), empty after a final "..".
std::string final_name_text(const fs::path& path) {
    std::string last;
    // Only the relative part is walked, so the root name and root directory never become the last
    // name. Empty elements, which a trailing separator produces, and "." are skipped: "/a/b/./"
    // gives "b".
    for (const auto& element : path.relative_path()) {
        const std::string& name = element.native();
        if (name.empty() || name == ".") {
            continue;
        }
        last = name;
    }
    // A final ".." gives empty text, as "/a/.." does; any other name goes through lossy_utf8
    // before use.
    return last == ".." ? std::string() : text::lossy_utf8(last);
}

std::string copy_name(const PhotoExportRequest& request, std::size_t position, const fs::path& photo) {
    if (request.ordered_slug) {
        // The position is 1-based and counts failed copies too, so when the third photo fails, the
        // fourth is still named with position 4.
        return core::ordered_picture_name(*request.ordered_slug, position, photo);
    }
    return final_name_text(photo);
}

// Writes one object member at a four-space indent. `json_value` is inserted as it stands, so
// callers pass text that is already JSON (a quoted string or a number); `last` leaves out the
// trailing comma.
void append_member(std::string& out, std::string_view key, std::string_view json_value, bool last) {
    out += "    ";
    json::append_json_string(out, key);
    out += ": ";
    out += json_value;
    out += last ? "\n" : ",\n";
}

std::string json_string(std::string_view text) {
    std::string out;
    json::append_json_string(out, text);
    return out;
}

// Copies the photos in list order. The free name is looked up just before each copy, and the copy
// never replaces anything: a name taken in between fails that copy rather than overwrite a file.
void copy_photos(const PhotoExportRequest& request, const core::DirectoryChain& destination,
                 records::ExportSummary& summary, std::vector<ManifestEntry>& manifest) {
    for (std::size_t index = 0; index < request.files.size(); ++index) {
        const std::size_t position = index + 1;
        const std::string& entry = request.files[index];
        const fs::path photo(entry);
        // The free name is looked up as a full path under request.destination, but the copy is
        // made through the pinned chain and receives only that path's filename.
        const fs::path target = core::unique_target_path(request.destination, copy_name(request, position, photo));
        auto copied = core::copy_file_into_folder(photo, destination, target.filename().native());
        if (!copied) {
            // A failed photo is recorded as an issue and gets no manifest entry, but its position
            // has already been used.
            summary.errors.push_back(export_issue(photo, target, "COPY_FAILED", platform::error_text(copied.error())));
            continue;
        }
        ++summary.copied;
        // `exported` is the display text of the free target actually used, and `source` is the
        // list entry exactly as it was sent.
        manifest.push_back(
            ManifestEntry{.exported = platform::display_path(target),
                          .order = request.ordered_slug ? std::optional<std::uint64_t>(position) : std::nullopt,
                          .source = entry});
    }
}

void write_manifest(const PhotoExportRequest& request, const core::OutputRoot& destination,
                    const std::vector<ManifestEntry>& manifest, records::ExportSummary& summary) {
    // This is only the first name tried; write_unique_file writes a new file, so a name that is
    // already taken does not overwrite anything.
    const fs::path first_name = request.destination / manifest_name_of(request);
    auto written = core::write_unique_file(destination, first_name, manifest_text(manifest));
    if (written) {
        return;
    }
    std::string message = platform::error_text(written.error());
    summary.errors.push_back(export_issue(request.source_folder, first_name, "MANIFEST_WRITE_FAILED", message));
    // The message is copied into the issue first and only then moved into manifest_error; swapping
    // these two steps would put moved-from text into the issue.
    summary.manifest_error = std::move(message);
}

LongOutcome<records::ExportSummary> run_photo_export(LongCommandCall& call, PhotoExportRequest request,
                                                     std::string_view empty_list_message) {
    // The checks run before the request is moved into the pool task, so a refused request never
    // reaches any file work.
    ZV_TRY(check_photo_export(request, empty_list_message));

    // The request is moved into the lambda, so the pooled export_photos works on a request owned
    // by the task.
    return call.in_blocking_pool([request = std::move(request)] { return export_photos(request); });
}

}  // namespace

records::ExportIssue export_issue(const fs::path& source, const fs::path& target, std::string_view code,
                                  std::string message) {
    // The source's display text is computed once and fills both the source field and the trailing
    // path field.
    const std::string shown_source = platform::display_path(source);
    return records::ExportIssue{shown_source, platform::display_path(target), std::string(code), std::move(message),
                                shown_source};
}

std::string manifest_text(const std::vector<ManifestEntry>& entries) {
    if (entries.empty()) {
        // An empty list gives exactly "[]"; like the non-empty form, it has no newline after the
        // bracket.
        return "[]";
    }
    std::string out = "[\n";
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ManifestEntry& entry = entries[index];
        out += "  {\n";
        // Members are written as exported, order, source, which keeps the keys alphabetical. An
        // ordered second photo gives "exported", then "order": 2, then "source".
        append_member(out, "exported", json_string(entry.exported), false);
        if (entry.order) {
            append_member(out, "order", std::to_string(*entry.order), false);
        }
        append_member(out, "source", json_string(entry.source), true);
        // Every object but the last is followed by a comma.
        out += index + 1 < entries.size() ? "  },\n" : "  }\n";
    }
    out += "]";
    return out;
}

std::expected<void, std::string> check_photo_export(const PhotoExportRequest& request,
                                                    std::string_view empty_list_message) {
    if (request.files.empty()) {
        return std::unexpected(std::string(empty_list_message));
    }
    // The guard takes paths, so the entries are converted here; the strings themselves stay
    // unchanged in the request.
    const std::vector<fs::path> photos(request.files.begin(), request.files.end());
    // A photo outside the source folder is refused before the destination is checked, so that
    // refusal is the one reported when both apply.
    ZV_TRY(core::refuse_paths_outside_root(request.source_folder, photos));
    return core::refuse_dest_equals_source(request.source_folder, request.destination);
}

std::expected<records::ExportSummary, std::string> export_photos(const PhotoExportRequest& request) {
    // Pinned once: every copy is made through the held folder, however deep it lies.
    const auto destination = ZV_TRY(core::OutputRoot::pin(request.destination, true));
    records::ExportSummary summary;
    // dest_dir is set before any copy, so the returned summary names the destination even when
    // every copy fails.
    summary.dest_dir = platform::display_path(request.destination);
    std::vector<ManifestEntry> manifest;
    copy_photos(request, destination.chain(), summary, manifest);
    // The manifest is written even when every copy failed; it then holds "[]".
    write_manifest(request, destination, manifest, summary);
    // `failed` counts the copy issues plus at most one manifest issue.
    summary.failed = summary.errors.size();
    return summary;
}

LongOutcome<records::ExportSummary> export_selection(LongCommandCall& call, const std::string& source_folder,
                                                     const std::vector<std::string>& files,
                                                     const std::string& dest_dir) {
    return run_photo_export(
        call,
        PhotoExportRequest{
            .source_folder = source_folder, .files = files, .destination = dest_dir, .ordered_slug = std::nullopt},
        kEmptySelectionMessage);
}

LongOutcome<records::ExportSummary> export_ordered(LongCommandCall& call, const std::string& source_folder,
                                                   const std::vector<std::string>& files, const std::string& dest_dir,
                                                   const std::string& prefix) {
    return run_photo_export(call,
                            PhotoExportRequest{.source_folder = source_folder,
                                               .files = files,
                                               .destination = dest_dir,
                                               .ordered_slug = core::dash_slug(prefix)},
                            kEmptyCarouselMessage);
}

}  // namespace zv::commands

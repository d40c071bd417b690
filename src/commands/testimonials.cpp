/*
 * Keeps client testimonials in the catalogue (list, create, delete) and exports one testimonial
 * with its photos into a folder. The export loads the row under the lock and checks the photo
 * paths on the calling thread. Then, in the blocking pool, it pins the destination, copies each
 * photo under a free name and writes a markdown sheet that quotes the text and links the copied
 * names. Copy and sheet failures are gathered into the summary's issues, and `failed` is their
 * count.
 */
#include "commands/testimonials.hpp"

#include "commands/projects.hpp"
#include "db/testimonials.hpp"
#include "commands/selection_export.hpp"
#include "core/file_ops.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "core/safe_write.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "platform/io_error.hpp"
#include "platform/path_text.hpp"
#include "text/utf8.hpp"
#include "runtime/timestamp.hpp"
#include "runtime/uuid.hpp"
#include "text/blank.hpp"
#include "text/failure.hpp"

#include <stdexcept>
#include <utility>

namespace zv::commands {

namespace {

// This is the first name tried for the sheet; write_unique_file writes a new file and does not
// overwrite one that takes this name.
constexpr std::string_view kSheetName = "temoignage.md";

// ---- the export -------------------------------------------------------------------------------------

// The last name of the path ("b" for "/a/b/"), none after a final "..".
std::string last_component_name(const std::filesystem::path& path) {
    // The same walk as the selection export: only the relative part is used and empty or "."
    // elements are skipped, so "/a/b/" gives "b" and "/a/.." gives empty text.
    std::string last;
    for (const auto& element : path.relative_path()) {
        const std::string& name = element.native();
        if (name.empty() || name == ".") continue;
        last = name;
    }
    return last == ".." ? std::string() : text::lossy_utf8(last);
}

std::filesystem::path free_photo_target(const std::filesystem::path& destination, const std::string& name) {
    std::filesystem::path target = destination / name;
    // Anything already there takes the name, a link whose target is missing included, so that the
    // copy never meets a name it cannot create.
    for (std::uint64_t n = 1; core::something_stands_at(target); ++n) {
        target = destination / (std::to_string(n) + "_" + name);
    }
    return target;
}

std::string quoted_text(std::string_view text) {
    std::string quoted = "> ";
    for (const char c : text) {
        // Each newline is followed by a new quote marker: "a\nb" becomes "> a\n> b", and a
        // trailing newline leaves a last line holding only "> ".
        quoted += c;
        if (c == '\n') quoted += "> ";
    }
    return quoted;
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        // The separator goes only between items, so one tag gives just that tag and no tags give
        // empty text.
        if (index > 0) out += separator;
        out += texts[index];
    }
    return out;
}

std::string testimonial_sheet(const Testimonial& testimonial, const std::vector<std::string>& copied_names) {
    std::string sheet = "# Témoignage client\n\n";
    // The author line and the themes line are left out when their fields are empty; the quoted
    // text is always written.
    if (!testimonial.author.empty()) sheet += "**" + testimonial.author + "**\n\n";
    sheet += quoted_text(testimonial.text) + "\n\n";
    if (!testimonial.tags.empty()) sheet += "_Thèmes : " + joined(testimonial.tags, ", ") + "_\n\n";
    if (!copied_names.empty()) {
        sheet += "## Photos associées\n\n";
        // The names linked here are the free names actually used, so a photo stored as "1_x.jpg"
        // is linked under that name.
        for (const std::string& name : copied_names) sheet += core::encode_markdown_link(name);
    }
    return sheet;
}

void copy_photos(const std::filesystem::path& destination, const core::DirectoryChain& pinned,
                 const std::vector<std::filesystem::path>& photos, TestimonialExportSummary& summary,
                 std::vector<std::string>& copied_names) {
    for (const std::filesystem::path& photo : photos) {
        const std::filesystem::path target = free_photo_target(destination, last_component_name(photo));
        auto copied = core::copy_file_into_folder(photo, pinned, target.filename().native());
        if (!copied) {
            summary.errors.push_back(export_issue(photo, target, "COPY_FAILED", platform::error_text(copied.error())));
            continue;
        }
        ++summary.photos_copied;
        // The name is read from the target and not from the photo, so a renamed copy is listed
        // under its new name.
        copied_names.push_back(last_component_name(target));
    }
}

// ---- the long command -------------------------------------------------------------------------------

// Any failure to read the row, the catalogue's own included, is "Témoignage introuvable". A poisoned
// lock is not an answer of this command: its task ends abnormally.
std::expected<Testimonial, std::string> load_testimonial(const AppState& state, std::string_view id) {
    auto held = state.catalogue->lock();
    // The lock's error is turned into an exception that carries the lock's message.
    if (!held) throw std::runtime_error(std::string(held.error().message()));
    auto testimonial = db::load_testimonial(database(*held), id);
    // The read's own error text is dropped; every failure gives the same not-found message.
    if (!testimonial) return std::unexpected(std::string(kTestimonialNotFoundMessage));
    return std::move(*testimonial);
}

std::expected<void, std::string> check_export_paths(const std::filesystem::path& source,
                                                    const std::filesystem::path& destination,
                                                    const std::vector<std::filesystem::path>& photos) {
    // A testimonial without photos skips both path checks, so only the sheet's destination goes on
    // to be pinned and written.
    if (photos.empty()) return {};
    ZV_TRY(core::refuse_paths_outside_root(source, photos));
    return core::refuse_dest_equals_source(source, destination);
}

}  // namespace

std::string serialize_testimonial(const Testimonial& testimonial) { return json::write_record(testimonial); }

std::expected<std::vector<Testimonial>, std::string> list_testimonials(const AppState& state) {
    auto held = ZV_TRY(lock_catalogue(state));
    return ZV_TRY(db::list_testimonials(database(held)));
}

std::expected<Testimonial, std::string> create_testimonial(const AppState& state, std::string_view author,
                                                           std::string_view text, const std::vector<std::string>& tags,
                                                           const std::vector<std::string>& photos) {
    // Blank text is refused before any id or stamp is made or the lock is taken; the author may be
    // empty.
    if (text::is_blank(text)) return std::unexpected(std::string(kTestimonialTextRequiredMessage));
    // The id and the timestamp are made before the lock is taken, and the returned record is the
    // one inserted.
    Testimonial testimonial{.id = runtime::new_uuid(),
                            .author = std::string(author),
                            .text = std::string(text),
                            .tags = tags,
                            .photos = photos,
                            .created_at = runtime::now_rfc3339()};
    auto held = ZV_TRY(lock_catalogue(state));
    ZV_TRY(db::insert_testimonial(database(held), testimonial));
    return testimonial;
}

std::expected<void, std::string> delete_testimonial(const AppState& state, std::string_view id) {
    auto held = ZV_TRY(lock_catalogue(state));
    const std::int64_t deleted = ZV_TRY(db::delete_testimonial_row(database(held), id));
    // Zero deleted rows means that no row had this id.
    if (deleted == 0) return std::unexpected(std::string(kTestimonialNotFoundMessage));
    return {};
}

std::expected<TestimonialExportSummary, std::string> export_testimonial_files(
    const Testimonial& testimonial, const std::filesystem::path& source_folder,
    const std::filesystem::path& destination, const std::vector<std::filesystem::path>& photos) {
    // Pinned once: every copy is made through the held folder, however deep it lies.
    const auto pinned = ZV_TRY(core::OutputRoot::pin(destination, true));
    TestimonialExportSummary summary;
    summary.dest_dir = platform::display_path(destination);
    std::vector<std::string> copied_names;
    copy_photos(destination, pinned.chain(), photos, summary, copied_names);

    const std::filesystem::path first_sheet_name = destination / kSheetName;
    auto written = core::write_unique_file(pinned, first_sheet_name, testimonial_sheet(testimonial, copied_names));
    if (written) {
        // The path actually written is reported, and it can differ from first_sheet_name when that
        // name was taken.
        summary.markdown_path = platform::display_path(*written);
    } else {
        const std::string message = platform::error_text(written.error());
        summary.manifest_error = message;
        // The issue gives the source folder as its source and the first name tried as its target.
        summary.errors.push_back(export_issue(source_folder, first_sheet_name, "MANIFEST_WRITE_FAILED", message));
    }
    summary.failed = summary.errors.size();
    return summary;
}

LongOutcome<TestimonialExportSummary> export_testimonial(LongCommandCall& call, const std::string& id,
                                                         const std::string& source_folder, const std::string& dest) {
    // The row is loaded on the calling thread before any path check, so an unknown id ends the
    // command here.
    auto testimonial = ZV_TRY(load_testimonial(call.context().app.state, id));
    const std::filesystem::path source(source_folder);
    const std::filesystem::path destination(dest);
    std::vector<std::filesystem::path> photos(testimonial.photos.begin(), testimonial.photos.end());
    ZV_TRY(check_export_paths(source, destination, photos));
    // Every input is moved or copied into the task, so the pooled work refers to nothing owned by
    // the caller.
    return call.in_blocking_pool(
        [testimonial = std::move(testimonial), source, destination,
         photos = std::move(photos)]() -> std::expected<TestimonialExportSummary, std::string> {
            return export_testimonial_files(testimonial, source, destination, photos);
        });
}

}  // namespace zv::commands

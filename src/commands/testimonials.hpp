#pragma once

// Client testimonials: a text, its author, a few tags and the photos that go with it; and their
// export as a Markdown sheet "temoignage.md" beside verified copies of the photos, which runs as the
// long command `export_testimonial`.

#include "commands/app_state.hpp"
#include "commands/long_command_runner.hpp"
#include "db/error.hpp"
#include "db/operations.hpp"
#include "db/testimonials.hpp"
#include "json/field.hpp"
#include "records/studio_records.hpp"
#include "records/tool_results.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::commands {

inline constexpr std::string_view kTestimonialTextRequiredMessage = "Le texte de l'avis est obligatoire";
inline constexpr std::string_view kTestimonialNotFoundMessage = "Témoignage introuvable";

// The record lives with the catalogue's other records (records/studio_records.hpp).
using records::Testimonial;

// The result of an export. Handed over as a JSON value, whose keys come out in alphabetical order.
struct TestimonialExportSummary {
    std::string dest_dir;                      // the destination as passed, as display text
    std::optional<std::string> markdown_path;  // none when the sheet could not be written
    std::uint64_t photos_copied = 0;
    std::uint64_t failed = 0;                  // the number of `errors`
    std::vector<records::ExportIssue> errors;  // failed copies, then a failed sheet
    std::optional<std::string> manifest_error;

    friend bool operator==(const TestimonialExportSummary&, const TestimonialExportSummary&) = default;

    static constexpr std::string_view json_name = "TestimonialExportSummary";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&TestimonialExportSummary::dest_dir>("destDir"),
                        json::field<&TestimonialExportSummary::markdown_path>("markdownPath"),
                        json::field<&TestimonialExportSummary::photos_copied>("photosCopied"),
                        json::field<&TestimonialExportSummary::failed>("failed"),
                        json::field<&TestimonialExportSummary::errors>("errors"),
                        json::field<&TestimonialExportSummary::manifest_error>("manifestError"));
};

// The row mapping lives with the testimonials' statements.
using db::read_testimonial_row;

std::string serialize_testimonial(const Testimonial& testimonial);

// The testimonials, newest first by the text of their creation time.
std::expected<std::vector<Testimonial>, std::string> list_testimonials(const AppState& state);

// A new testimonial; its text must not be blank. Texts and paths are stored as given.
std::expected<Testimonial, std::string> create_testimonial(const AppState& state, std::string_view author,
                                                           std::string_view text, const std::vector<std::string>& tags,
                                                           const std::vector<std::string>& photos);

// Removes a testimonial for good; "Témoignage introuvable" when none had that id.
std::expected<void, std::string> delete_testimonial(const AppState& state, std::string_view id);

// Writes the testimonial into the destination folder (created with its missing parents): a verified
// copy of each photo, in order, under its own name or the first free "n_name", then the sheet under
// the first free name from "temoignage.md". A photo or a sheet that fails is an issue of the result;
// only a destination that cannot be made ready fails the export. Takes no lock; the testimonial's
// own photo list is not read. `source_folder` only names the source of a failed sheet.
std::expected<TestimonialExportSummary, std::string> export_testimonial_files(
    const Testimonial& testimonial, const std::filesystem::path& source_folder,
    const std::filesystem::path& destination, const std::vector<std::filesystem::path>& photos);

// The body of the long command `export_testimonial` (arguments `id`, `sourceFolder`, `dest`): reads
// the testimonial under the catalogue lock (a poisoned lock ends the command's task abnormally),
// refuses photos outside the source folder and a destination equal to, inside or around it (only
// when there are photos), then exports in the blocking pool.
LongOutcome<TestimonialExportSummary> export_testimonial(LongCommandCall& call, const std::string& id,
                                                         const std::string& source_folder, const std::string& dest);

}  // namespace zv::commands

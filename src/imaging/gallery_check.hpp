#pragma once

// The gallery upload check: a client gallery folder looked at file by file before it goes to an
// online gallery (format, name, weight, integrity, resolution), giving issues, counts, a score out
// of 100 and a ready verdict. Only reads; the problems of single files are issues, not failures.

#include "platform/io_error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"

namespace zv::imaging {

struct GalleryIssue {
    std::string file;
    std::string severity;  // "warning" or "error"
    std::string code;
    std::string message;

    friend bool operator==(const GalleryIssue&, const GalleryIssue&) = default;

    static constexpr std::string_view json_name = "GalleryIssue";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&GalleryIssue::file>("file"), json::field<&GalleryIssue::severity>("severity"),
                        json::field<&GalleryIssue::code>("code"), json::field<&GalleryIssue::message>("message"));
};

struct GalleryCheckSummary {
    std::uint64_t total_files = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t clean_files = 0;
    std::uint64_t unqualified_files = 0;
    std::uint32_t score = 0;
    bool ready = false;
    std::vector<GalleryIssue> issues;

    friend bool operator==(const GalleryCheckSummary&, const GalleryCheckSummary&) = default;

    static constexpr std::string_view json_name = "GalleryCheckSummary";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&GalleryCheckSummary::total_files>("totalFiles"),
        json::field<&GalleryCheckSummary::total_bytes>("totalBytes"),
        json::field<&GalleryCheckSummary::errors>("errors"), json::field<&GalleryCheckSummary::warnings>("warnings"),
        json::field<&GalleryCheckSummary::clean_files>("cleanFiles"),
        json::field<&GalleryCheckSummary::unqualified_files>("unqualifiedFiles"),
        json::field<&GalleryCheckSummary::score>("score"), json::field<&GalleryCheckSummary::ready>("ready"),
        json::field<&GalleryCheckSummary::issues>("issues"));
};

// The check of every file of the folder's strict listing, in its order. Fails as a whole when the
// listing does (a link or a special file anywhere in the gallery), or when a file cannot be opened
// safely or its size read. A picture is read whole and decoded, one at a time.
platform::IoResult<GalleryCheckSummary> verify_gallery_folder(std::string_view folder);

}  // namespace zv::imaging

#pragma once

// The records that some long commands take as arguments, and the readers that take each argument
// of a long command out of its arguments object. Readers test form and types only; what a value
// must mean (an existing folder, a known preset) is tested by the command afterwards.
//
// Every argument failure is "Paramètre {key} invalide : {reading error}", the text with which the
// runner ends the operation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"
#include "json/value.hpp"

namespace zv::records {

// Target colour traits on the 0-100 scale of the measured traits; the reader does not bound them.
struct BrandProfile {
    std::uint32_t brightness = 0;
    std::uint32_t saturation = 0;
    std::uint32_t contrast = 0;
    std::uint32_t warmth = 0;

    friend bool operator==(const BrandProfile&, const BrandProfile&) = default;

    static constexpr std::string_view json_name = "BrandProfile";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&BrandProfile::brightness>("brightness"), json::field<&BrandProfile::saturation>("saturation"),
        json::field<&BrandProfile::contrast>("contrast"), json::field<&BrandProfile::warmth>("warmth"));
};

// The smallest picture a delivery accepts, in pixels. Any two values in range are read.
struct PhotoRequirements {
    std::uint32_t min_long_edge = 0;
    std::uint32_t min_short_edge = 0;

    friend bool operator==(const PhotoRequirements&, const PhotoRequirements&) = default;

    static constexpr std::string_view json_name = "PhotoRequirements";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&PhotoRequirements::min_long_edge>("minLongEdge"),
                        json::field<&PhotoRequirements::min_short_edge>("minShortEdge"));
};

// One chapter of an album export: its title and its pictures in album order (possibly none).
struct AlbumChapter {
    std::string name;
    std::vector<std::string> files;

    friend bool operator==(const AlbumChapter&, const AlbumChapter&) = default;

    static constexpr std::string_view json_name = "AlbumChapter";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&AlbumChapter::name>("name"), json::field<&AlbumChapter::files>("files"));
};

// One passage chosen for a demo reel; start and end are texts, as the front end shows them.
struct VideoMarker {
    std::string file;
    std::string start;
    std::string end;
    std::string kind;
    std::string note;
    std::int64_t score = 0;

    friend bool operator==(const VideoMarker&, const VideoMarker&) = default;

    static constexpr std::string_view json_name = "VideoMarker";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&VideoMarker::file>("file"), json::field<&VideoMarker::start>("start"),
                        json::field<&VideoMarker::end>("end"), json::field<&VideoMarker::kind>("kind"),
                        json::field<&VideoMarker::note>("note"), json::field<&VideoMarker::score>("score"));
};

// Record readers from a parsed value; the error is the bare reading error.
json::Result<BrandProfile> read_brand_profile(const json::Value& value);
json::Result<PhotoRequirements> read_photo_requirements(const json::Value& value);
json::Result<AlbumChapter> read_album_chapter(const json::Value& value);
json::Result<VideoMarker> read_video_marker(const json::Value& value);

// Argument readers over a long command's arguments object. An absent key reads as null, which
// only the photo requirements accept (as "no requirements").
json::Result<std::string> read_text_arg(const json::Value& args, std::string_view key);
json::Result<std::vector<std::string>> read_text_list_arg(const json::Value& args, std::string_view key);
json::Result<bool> read_flag_arg(const json::Value& args, std::string_view key);
json::Result<BrandProfile> read_brand_profile_arg(const json::Value& args, std::string_view key);
json::Result<std::optional<PhotoRequirements>> read_photo_requirements_arg(const json::Value& args,
                                                                           std::string_view key);
json::Result<std::vector<AlbumChapter>> read_album_chapters_arg(const json::Value& args, std::string_view key);
json::Result<std::vector<VideoMarker>> read_video_markers_arg(const json::Value& args, std::string_view key);

}  // namespace zv::records

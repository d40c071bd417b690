/*
 * Every reader here is a one-line call into the shared JSON record code, so what each accepts
 * follows from its target type and, for records, from the struct's field list. The record readers
 * take a parsed value. The argument readers take the arguments object and a key, and the type
 * given to long_arg picks the checks.
 */
#include "records/tool_args.hpp"

#include "json/args.hpp"
#include "json/record.hpp"

namespace zv::records {

json::Result<BrandProfile> read_brand_profile(const json::Value& value) {
    return json::read_record<BrandProfile>(value);
}

json::Result<PhotoRequirements> read_photo_requirements(const json::Value& value) {
    return json::read_record<PhotoRequirements>(value);
}

json::Result<AlbumChapter> read_album_chapter(const json::Value& value) {
    return json::read_record<AlbumChapter>(value);
}

json::Result<VideoMarker> read_video_marker(const json::Value& value) { return json::read_record<VideoMarker>(value); }

json::Result<std::string> read_text_arg(const json::Value& args, std::string_view key) {
    return json::long_arg<std::string>(args, key);
}

json::Result<std::vector<std::string>> read_text_list_arg(const json::Value& args, std::string_view key) {
    return json::long_arg<std::vector<std::string>>(args, key);
}

// Only the type parameter separates these argument readers; the key lookup and the error wording
// are the same for all of them.
json::Result<bool> read_flag_arg(const json::Value& args, std::string_view key) {
    return json::long_arg<bool>(args, key);
}

json::Result<BrandProfile> read_brand_profile_arg(const json::Value& args, std::string_view key) {
    return json::long_arg<BrandProfile>(args, key);
}

json::Result<std::optional<PhotoRequirements>> read_photo_requirements_arg(const json::Value& args,
                                                                           std::string_view key) {
    // The optional target type is what lets null, and so an absent key, read as no requirements
    // rather than fail.
    return json::long_arg<std::optional<PhotoRequirements>>(args, key);
}

json::Result<std::vector<AlbumChapter>> read_album_chapters_arg(const json::Value& args, std::string_view key) {
    return json::long_arg<std::vector<AlbumChapter>>(args, key);
}

json::Result<std::vector<VideoMarker>> read_video_markers_arg(const json::Value& args, std::string_view key) {
    return json::long_arg<std::vector<VideoMarker>>(args, key);
}

}  // namespace zv::records

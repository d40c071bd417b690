#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zv::core {

// The media kinds, as they are stored and sent.
inline constexpr std::string_view kKindPhotoRaw = "photo_raw";
inline constexpr std::string_view kKindPhoto = "photo";
inline constexpr std::string_view kKindVideo = "video";
inline constexpr std::string_view kKindAudio = "audio";
inline constexpr std::string_view kKindDocument = "document";
inline constexpr std::string_view kKindUnknown = "unknown";

// The sort folders, in their order of declaration; each name is also the category of the sort.
inline constexpr std::array<std::string_view, 8> kSortFolders = {"PHOTOS_RAW", "PHOTOS_JPG", "VIDEOS",    "DRONE",
                                                                 "AUDIO",      "EXPORTS",    "DOCUMENTS", "INCONNUS"};

// The extension of a file: the text after the last dot of its last path component. A name without
// a dot, a name whose only dot is its first character and the name ".." have none (empty result);
// a name ending in a dot has the empty extension; an extension that is not valid UTF-8 is empty.
std::string file_extension(std::string_view file_name);

// The kind of an extension given without its dot; ASCII letters are compared without case.
std::string_view classify_media_extension(std::string_view extension);

// The sort folder of a file from its path text and its extension: the kind, then the drone and
// export hints searched anywhere in the path, ASCII letters without case.
std::string_view choose_sort_folder(std::string_view path_text, std::string_view extension);

}  // namespace zv::core

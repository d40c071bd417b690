/*
 * Maps file names to media kinds and sort folders. file_extension cuts the extension off a name.
 * classify_media_extension upper-cases that extension and looks it up in a fixed table of 24
 * entries. choose_sort_folder turns the kind, together with drone and export hints found in the
 * path, into one sort folder name.
 */
#include "core/media_kind.hpp"

#include "text/ascii.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <utility>

namespace zv::core {

namespace {

struct ExtensionKind {
    std::string_view extension;
    std::string_view kind;
};

// Keys are upper case because lookups compare against an upper-cased extension. Any extension
// absent here classifies as unknown.
constexpr std::array<ExtensionKind, 24> kExtensionTable = {{
    {"CR2", kKindPhotoRaw}, {"CR3", kKindPhotoRaw},  {"ARW", kKindPhotoRaw}, {"DNG", kKindPhotoRaw},
    {"NEF", kKindPhotoRaw}, {"GPR", kKindPhotoRaw},  {"JPG", kKindPhoto},    {"JPEG", kKindPhoto},
    {"PNG", kKindPhoto},    {"TIF", kKindPhoto},     {"TIFF", kKindPhoto},   {"HEIC", kKindPhoto},
    {"MOV", kKindVideo},    {"MP4", kKindVideo},     {"MTS", kKindVideo},    {"MXF", kKindVideo},
    {"WAV", kKindAudio},    {"MP3", kKindAudio},     {"AAC", kKindAudio},    {"PDF", kKindDocument},
    {"DOC", kKindDocument}, {"DOCX", kKindDocument}, {"TXT", kKindDocument}, {"MD", kKindDocument},
}};

}  // namespace

std::string file_extension(std::string_view file_name) {
    // Only '/' is taken as a separator, so "a/b.jpg" becomes "b.jpg" before the dot search.
    if (const auto slash = file_name.rfind('/'); slash != std::string_view::npos) {
        file_name.remove_prefix(slash + 1);
    }
    const auto dot = file_name.rfind('.');
    // dot == 0 covers names like ".bashrc", which have no extension. ".." has its last dot at
    // index 1, so it needs its own test. "a." passes and yields the empty string.
    if (dot == std::string_view::npos || dot == 0 || file_name == "..") {
        return {};
    }
    const auto extension = file_name.substr(dot + 1);
    if (!text::is_valid_utf8(extension)) {
        return {};
    }
    return std::string(extension);
}

std::string_view classify_media_extension(std::string_view extension) {
    if (extension.empty()) {
        return kKindUnknown;
    }
    const std::string upper = text::upper_ascii(std::string(extension));
    const auto* match = std::ranges::find(kExtensionTable, std::string_view(upper), &ExtensionKind::extension);
    return match == kExtensionTable.end() ? kKindUnknown : match->kind;
}

std::string_view choose_sort_folder(std::string_view path_text, std::string_view extension) {
    const std::string_view kind = classify_media_extension(extension);
    const std::string upper_path = text::upper_ascii(std::string(path_text));
    const auto holds = [&](std::string_view hint) { return upper_path.find(hint) != std::string::npos; };
    const bool picture_or_video = kind == kKindPhoto || kind == kKindVideo;
    // Drone wins over export. "DJI_EXPORT/x.mp4" is a video holding both hints, so it goes to
    // DRONE. Raw photos follow drone hints but never export ones.
    if ((picture_or_video || kind == kKindPhotoRaw) && (holds("DJI") || holds("DRONE"))) {
        return "DRONE";
    }
    if (picture_or_video && holds("EXPORT")) {
        return "EXPORTS";
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFolderOfKind = {{
        {kKindPhotoRaw, "PHOTOS_RAW"},
        {kKindPhoto, "PHOTOS_JPG"},
        {kKindVideo, "VIDEOS"},
        {kKindAudio, "AUDIO"},
        {kKindDocument, "DOCUMENTS"},
    }};
    const auto* folder = std::ranges::find(kFolderOfKind, kind, &std::pair<std::string_view, std::string_view>::first);
    // Unknown kinds, including the one an empty extension gives, fall to INCONNUS.
    return folder == kFolderOfKind.end() ? std::string_view("INCONNUS") : folder->second;
}

}  // namespace zv::core

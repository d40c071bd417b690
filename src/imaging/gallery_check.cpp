/*
 * Checks every file of a gallery folder against web-gallery rules and gathers the issues into a
 * GalleryCheckSummary. verify_gallery_folder takes the strict inventory, reads each file's size
 * from an open handle and passes the file to one GalleryChecker. check_file adds that file's
 * warnings and errors, and finish then counts them, computes the score and says whether the folder
 * is ready. JPEG, PNG and TIFF files are decoded to check integrity; other formats are counted as
 * unqualified. A failed inventory or size read ends the whole check with that error.
 */
#include "imaging/gallery_check.hpp"

#include "core/media_kind.hpp"
#include "core/path_guard.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/scores.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMebibyte = 1'048'576;
constexpr std::uint64_t kHeavyPicture = 15 * kMebibyte;
constexpr std::uint64_t kHeavyVideo = 500 * kMebibyte;
constexpr std::uint32_t kLowResolution = 1000;

constexpr std::array<std::string_view, 4> kWebPictures{"JPG", "JPEG", "PNG", "WEBP"};
constexpr std::array<std::string_view, 2> kWebVideos{"MP4", "MOV"};
// Only these formats are decoded: WEBP, MP4 and MOV are listed for the web, yet they are counted
// as unqualified.
constexpr std::array<std::string_view, 5> kDecodable{"JPG", "JPEG", "PNG", "TIF", "TIFF"};

// A space, an accented letter or an empty name flags the file.
bool is_clean_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

std::string extension_text(const fs::path& file) {
    const std::string extension = core::file_extension(file.filename().native());
    // An extension that is not valid UTF-8 becomes empty, matches no list and gives the warning
    // "Format . non recommandé pour une galerie web".
    return text::is_valid_utf8(extension) ? text::upper_ascii(extension) : std::string();
}

// The size of the file opened the safe way (no link, plain file), taken from the open handle.
platform::IoResult<std::uint64_t> safe_size(const fs::path& file) {
    // The size comes from the opened handle, not the path, so it belongs to the file actually
    // opened.
    const core::PinnedFile opened = ZV_TRY(core::open_regular_file(file, platform::OpenMode::read_existing_file));
    const platform::HandleAttributes attributes = ZV_TRY(platform::handle_attributes(opened.file()));
    return attributes.size;
}

class GalleryChecker {
public:
    void check_file(const fs::path& file, std::uint64_t size) {
        // Every issue added until the next check_file is filed under this display path.
        file_ = platform::display_path(file);
        const std::string extension = extension_text(file);
        if (!is_listed(kWebPictures, extension) && !is_listed(kWebVideos, extension)) {
            warn("format_non_recommande", "Format ." + extension + " non recommandé pour une galerie web");
        }
        if (!is_clean_name(text::lossy_utf8(file.filename().native()))) {
            warn("nom_a_nettoyer", "Nom de fichier à nettoyer (espaces ou caractères spéciaux)");
        }
        if (is_listed(kWebPictures, extension) && size > kHeavyPicture) {
            // The message rounds down to whole mebibytes: 15.9 MiB shows as 15.
            warn("image_lourde", "Image lourde (" + std::to_string(size / kMebibyte) + " Mio) pour une galerie web");
        }
        if (is_listed(kWebVideos, extension) && size > kHeavyVideo) {
            warn("video_lourde", "Vidéo lourde (" + std::to_string(size / kMebibyte) + " Mio)");
        }
        check_integrity(file, extension);
        summary_.total_bytes += size;
        ++summary_.total_files;
    }

    GalleryCheckSummary finish(std::string_view folder) {
        if (summary_.total_files == 0) {
            summary_.issues.push_back(
                GalleryIssue{std::string(folder), "error", "dossier_vide", "Le dossier galerie est vide"});
        }
        for (const GalleryIssue& issue : summary_.issues) {
            // Any issue whose severity is not "error" counts as a warning.
            ++(issue.severity == "error" ? summary_.errors : summary_.warnings);
        }
        // with_issue_ holds each display path once, so a file with several issues removes one
        // clean file; min keeps the count from wrapping.
        summary_.clean_files = summary_.total_files - std::min<std::uint64_t>(summary_.total_files, with_issue_.size());
        // 3 warnings and 1 error give 100 - 6 - 8 = 86; 13 errors would give -4, clamped to 0.
        const std::int64_t score =
            100 - 2 * static_cast<std::int64_t>(summary_.warnings) - 8 * static_cast<std::int64_t>(summary_.errors);
        summary_.score = static_cast<std::uint32_t>(std::clamp<std::int64_t>(score, 0, 100));
        // Unqualified files keep the folder from being ready even though they raise only warnings.
        summary_.ready = summary_.errors == 0 && summary_.unqualified_files == 0;
        // summary_ is moved out, so finish is called once, after every check_file.
        return std::move(summary_);
    }

private:
    void check_integrity(const fs::path& file, const std::string& extension) {
        if (!is_listed(kDecodable, extension)) {
            warn("integrite_non_qualifiee",
                 "Intégrité ." + extension + " non qualifiée : aucun décodeur complet actif pour ce format");
            ++summary_.unqualified_files;
            return;
        }
        // memory_ lends pixel storage to the decoder; handing the rgb buffer back below lets the
        // next picture reuse it.
        auto picture = read_picture_file(file, memory_);
        if (!picture) {
            add("error", "image_corrompue", "Intégrité non validée : " + picture.error());
            return;
        }
        // The longer side decides: 1200×800 passes, 999×999 warns.
        if (std::max(picture->width, picture->height) < kLowResolution) {
            warn("resolution_faible",
                 "Résolution faible (" + std::to_string(picture->width) + "×" + std::to_string(picture->height) + ")");
        }
        memory_.give_back(std::move(picture->rgb));
    }

    void warn(std::string_view code, std::string message) { add("warning", code, std::move(message)); }

    void add(std::string_view severity, std::string_view code, std::string message) {
        summary_.issues.push_back(GalleryIssue{file_, std::string(severity), std::string(code), std::move(message)});
        with_issue_.insert(file_);
    }

    GalleryCheckSummary summary_;
    std::set<std::string> with_issue_;
    std::string file_;
    PixelMemory memory_;
};

}  // namespace

platform::IoResult<GalleryCheckSummary> verify_gallery_folder(std::string_view folder) {
    const std::vector<fs::path> files = ZV_TRY(inventory_folder_strict(fs::path(folder)));
    GalleryChecker checker;
    for (const fs::path& file : files) {
        const std::uint64_t size = ZV_TRY(safe_size(file));
        checker.check_file(file, size);
    }
    return checker.finish(folder);
}

}  // namespace zv::imaging

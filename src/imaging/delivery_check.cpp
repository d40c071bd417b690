/*
 * Checks a client delivery folder against one of two built-in presets of deliverables and builds a
 * report. check_delivery_folder validates the contract sizes, finds the preset and lists the
 * folder strictly. collect_delivery_files then gives each file an upper-cased key relative to the
 * folder. For each deliverable, check_item gathers the files that match_delivery_item accepts and
 * qualify turns them into a verdict and message. status_of combines the file count with that
 * verdict. Only required deliverables feed the conformity verdict and the missing list. The
 * presets are constexpr arrays whose spans point into the static lists below, so they live for the
 * whole program.
 */
#include "imaging/delivery_check.hpp"

#include "core/media_kind.hpp"
#include "imaging/folder_inventory.hpp"
#include "imaging/scores.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "text/ascii.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zv::imaging {

namespace {

namespace fs = std::filesystem;

using Names = std::array<std::string_view, 0>;

// Extensions are written in upper case because match_delivery_item upper-cases the file's
// extension before looking it up.
constexpr std::array<std::string_view, 7> kHdExtensions{"JPG", "JPEG", "CR2", "CR3", "ARW", "NEF", "DNG"};
constexpr std::array<std::string_view, 4> kWebExtensions{"JPG", "JPEG", "WEBP", "PNG"};
constexpr std::array<std::string_view, 3> kWebExtensionsNoPng{"JPG", "JPEG", "WEBP"};
constexpr std::array<std::string_view, 3> kVideoExtensions{"MOV", "MP4", "MTS"};
constexpr std::array<std::string_view, 2> kFilmExtensions{"MOV", "MP4"};
constexpr std::array<std::string_view, 1> kPdf{"PDF"};
constexpr std::array<std::string_view, 4> kThumbExtensions{"JPG", "JPEG", "PNG", "WEBP"};
constexpr std::array<std::string_view, 3> kContractExtensions{"PDF", "DOC", "DOCX"};
constexpr std::array<std::string_view, 5> kNoteExtensions{"PDF", "MD", "TXT", "DOC", "DOCX"};
constexpr std::array<std::string_view, 3> kReadmeExtensions{"MD", "TXT", "PDF"};

// An empty word list lets any location match, so for "videos" a teaser or film file of a listed
// extension also counts. "photos_hd" and "photos_web" use their segment rules instead of words.
constexpr Names kNoWords{};
constexpr std::array<std::string_view, 1> kTeaserWords{"TEASER"};
// Words are found as substrings of the whole key, so "FILM" matches in a folder name as well as in
// a file name.
constexpr std::array<std::string_view, 2> kFilmWords{"FILM", "LONG"};
constexpr std::array<std::string_view, 1> kAlbumWords{"ALBUM"};
constexpr std::array<std::string_view, 4> kThumbWords{"MINIATURE", "THUMB", "COUVERTURE", "COVER"};
constexpr std::array<std::string_view, 3> kThumbWordsNoThumb{"MINIATURE", "COUVERTURE", "COVER"};
constexpr std::array<std::string_view, 2> kContractWords{"CONTRAT", "CONTRACT"};
constexpr std::array<std::string_view, 2> kNoteWords{"LIVRAISON", "BON"};
constexpr std::array<std::string_view, 2> kReadmeWords{"README", "LISEZ"};

// Only the first five deliverables are required, so only they count toward conformity and
// missing_required.
constexpr std::array kWeddingFull{
    DeliveryRequirement{"photos_hd", "Photos HD", kHdExtensions, kNoWords, 1, true},
    DeliveryRequirement{"photos_web", "Photos Web", kWebExtensions, kNoWords, 1, true},
    DeliveryRequirement{"videos", "Vidéos", kVideoExtensions, kNoWords, 1, true},
    DeliveryRequirement{"teaser", "Teaser", kFilmExtensions, kTeaserWords, 1, true},
    DeliveryRequirement{"film_long", "Film long", kFilmExtensions, kFilmWords, 1, true},
    DeliveryRequirement{"album_pdf", "Album PDF", kPdf, kAlbumWords, 1, false},
    DeliveryRequirement{"gallery_thumb", "Miniature galerie", kThumbExtensions, kThumbWords, 1, false},
    DeliveryRequirement{"contract", "Contrat", kContractExtensions, kContractWords, 1, false},
    DeliveryRequirement{"delivery_note", "Bon de livraison", kNoteExtensions, kNoteWords, 1, false},
    DeliveryRequirement{"readme", "README client", kReadmeExtensions, kReadmeWords, 1, false},
};

// Unlike the wedding preset, web photos here exclude PNG and the thumbnail words omit "THUMB".
constexpr std::array kPhotosOnly{
    DeliveryRequirement{"photos_hd", "Photos HD", kHdExtensions, kNoWords, 1, true},
    DeliveryRequirement{"photos_web", "Photos Web", kWebExtensionsNoPng, kNoWords, 1, true},
    DeliveryRequirement{"gallery_thumb", "Miniature galerie", kThumbExtensions, kThumbWordsNoThumb, 1, false},
};

constexpr std::array kDeliveryPresets{
    DeliveryPreset{"wedding_full", "Mariage complet (photo + vidéo)", kWeddingFull},
    DeliveryPreset{"photos_only", "Galerie photo seule", kPhotosOnly},
};

// A std::string rather than a view, so that operator+ with the listing's error text builds the
// refusal directly.
const std::string kFolderUnreadable = "Lecture du dossier : ";
constexpr std::string_view kNoMatchingFile = "Aucun fichier correspondant";
constexpr std::string_view kVideoUnqualified = "Présence détectée ; intégrité vidéo non qualifiée";
constexpr std::string_view kHdWithoutContract =
    "Présence détectée ; définir les dimensions minimales du contrat pour qualifier la résolution HD";
constexpr std::string_view kDocumentOnly = "Présence uniquement ; contenu du document non vérifié";
constexpr std::string_view kPicturesQualified =
    "Toutes les images détectées sont décodées et satisfont les critères explicites applicables";

// verdict is one of the literals "not_checked", "unqualified" or "qualified"; status_of compares
// against them.
struct Qualification {
    std::string_view verdict;
    std::string message;
};

// The names of a path, without the empty ones that a trailing separator adds.
std::vector<std::string> names_of(const fs::path& path) {
    std::vector<std::string> names;
    for (const fs::path& element : path) {
        if (!element.empty()) {
            names.push_back(element.native());
        }
    }
    return names;
}

// Elements are compared exactly, with no case folding. Example: folder "/d/client" and file
// "/d/client/Photos_HD/a.jpg" give "PHOTOS_HD/A.JPG". A file outside the folder keys by its whole
// path. Only ASCII letters change case, so accented letters stay as they are.
std::string relative_key(const fs::path& folder, const fs::path& file) {
    const std::vector<std::string> folder_names = names_of(folder);
    const std::vector<std::string> file_names = names_of(file);
    const bool under = file_names.size() >= folder_names.size() &&
                       std::equal(folder_names.begin(), folder_names.end(), file_names.begin());
    if (!under) {
        return text::upper_ascii(text::lossy_utf8(file.native()));
    }
    std::string relative;
    for (std::size_t i = folder_names.size(); i < file_names.size(); ++i) {
        if (!relative.empty()) {
            relative += '/';
        }
        relative += file_names[i];
    }
    return text::upper_ascii(text::lossy_utf8(relative));
}

// Whole pieces are compared, so a folder "WEBSITE" does not count as "WEB".
bool has_segment(std::span<const std::string_view> pieces, std::string_view a, std::string_view b) {
    return std::ranges::any_of(pieces, [&](std::string_view piece) { return piece == a || piece == b; });
}

// Produces for example "path : 4000×3000, contrat minimum 6000×4000".
std::string size_refusal(const fs::path& file, const RgbImage& picture, const records::PhotoRequirements& wanted) {
    return platform::display_path(file) + " : " + std::to_string(picture.width) + "×" + std::to_string(picture.height) +
           ", contrat minimum " + std::to_string(wanted.min_long_edge) + "×" + std::to_string(wanted.min_short_edge);
}

// Compares sides by length, not by width and height, so orientation does not matter. A 3000×4000
// picture meets a 4000×3000 minimum.
bool meets(const RgbImage& picture, const records::PhotoRequirements& wanted) {
    const std::uint32_t long_side = std::max(picture.width, picture.height);
    const std::uint32_t short_side = std::min(picture.width, picture.height);
    return long_side >= wanted.min_long_edge && short_side >= wanted.min_short_edge;
}

// Decodes the files one after the other and stops at the first that fails; `wanted` is the size
// the HD photos must reach, nothing for the others.
Qualification qualify_pictures(const std::vector<const DeliveryFile*>& files,
                               const std::optional<records::PhotoRequirements>& wanted) {
    // One PixelMemory serves the whole loop: each decoded buffer is given back so the next decode
    // can reuse it.
    PixelMemory memory;
    for (const DeliveryFile* file : files) {
        auto picture = read_picture_file(file->path, memory);
        // The first unreadable file ends the loop; later files are not decoded, and the message
        // names only that file.
        if (!picture) {
            return {"unqualified", platform::display_path(file->path) + " : " + picture.error()};
        }
        const bool small = wanted && !meets(*picture, *wanted);
        std::string refusal = small ? size_refusal(file->path, *picture, *wanted) : std::string();
        memory.give_back(std::move(picture->rgb));
        if (small) {
            return {"unqualified", std::move(refusal)};
        }
    }
    return {"qualified", std::string(kPicturesQualified)};
}

Qualification qualify(const DeliveryRequirement& requirement, const std::vector<const DeliveryFile*>& files,
                      const std::optional<records::PhotoRequirements>& wanted) {
    const std::string_view key = requirement.key;
    // Tested first so that no file is decoded for an empty deliverable; status_of then reports it
    // "missing" because the count is 0.
    if (files.empty()) {
        return {"not_checked", std::string(kNoMatchingFile)};
    }
    // Videos are never decoded, so any found video is "unqualified". In the wedding preset the
    // three required video deliverables therefore never reach "present", and conformity can be at
    // best "partiel".
    if (key == "videos" || key == "teaser" || key == "film_long") {
        return {"unqualified", std::string(kVideoUnqualified)};
    }
    // Without contract sizes, HD photos are marked unqualified without being decoded.
    if (key == "photos_hd") {
        return wanted ? qualify_pictures(files, wanted) : Qualification{"unqualified", std::string(kHdWithoutContract)};
    }
    if (key == "photos_web" || key == "gallery_thumb") {
        return qualify_pictures(files, std::nullopt);
    }
    // Album, contract, note and readme files are checked for presence only.
    return {"not_checked", std::string(kDocumentOnly)};
}

// The count decides first. With min_count 1, 0 files give "missing", while one or more give
// "unqualified" or, for "qualified" and "not_checked", "present". Every preset entry has min_count
// 1, so "partial" does not arise with them.
std::string_view status_of(const DeliveryRequirement& requirement, std::size_t found, std::string_view verdict) {
    if (found < requirement.min_count) {
        return found == 0 ? "missing" : "partial";
    }
    return verdict == "unqualified" ? "unqualified" : "present";
}

// Absent sizes are valid. Otherwise the short side must be at least 1 and at most the long one,
// which makes the long side positive too: 6000×4000 passes, 4000×6000 is refused.
bool valid_requirements(const std::optional<records::PhotoRequirements>& wanted) {
    return !wanted || (wanted->min_short_edge >= 1 && wanted->min_short_edge <= wanted->min_long_edge);
}

// The returned pointer points into the static preset array and stays valid for the program's
// lifetime.
const DeliveryPreset* find_delivery_preset(std::string_view key) {
    const auto found = std::ranges::find(kDeliveryPresets, key, &DeliveryPreset::key);
    return found == kDeliveryPresets.end() ? nullptr : &*found;
}

DeliveryItem check_item(const DeliveryRequirement& requirement, const std::vector<DeliveryFile>& files,
                        const std::optional<records::PhotoRequirements>& wanted) {
    // The pointers refer to elements of `files`, which outlives this call; they are not kept past
    // it.
    std::vector<const DeliveryFile*> matching;
    for (const DeliveryFile& file : files) {
        if (match_delivery_item(requirement, file)) {
            matching.push_back(&file);
        }
    }
    Qualification qualification = qualify(requirement, matching, wanted);
    return DeliveryItem{std::string(requirement.key),
                        std::string(requirement.label),
                        std::string(status_of(requirement, matching.size(), qualification.verdict)),
                        requirement.required,
                        matching.size(),
                        std::string(qualification.verdict),
                        std::move(qualification.message)};
}

// With 5 required: 5 present gives "conforme", 2 gives "partiel", 0 gives "non_conforme". Zero
// required with zero present gives "conforme".
std::string_view conformity_of(std::size_t required, std::size_t present) {
    if (present == required) {
        return "conforme";
    }
    return present > 0 ? "partiel" : "non_conforme";
}

}  // namespace

std::span<const DeliveryPreset> delivery_presets() { return kDeliveryPresets; }

// Keys are computed once per file here, so matching against every deliverable does not recompute
// them.
std::vector<DeliveryFile> collect_delivery_files(const fs::path& folder, const std::vector<fs::path>& files) {
    std::vector<DeliveryFile> keyed;
    keyed.reserve(files.size());
    for (const fs::path& file : files) {
        keyed.push_back(DeliveryFile{file, relative_key(folder, file)});
    }
    return keyed;
}

// The loop runs to i == size so the last piece is pushed even when empty: "A//B/" gives "A", "",
// "B", "". An empty key gives one empty piece. The pieces are views into key, which must outlive
// them.
std::vector<std::string_view> collect_split_pieces(std::string_view key) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= key.size(); ++i) {
        if (i == key.size() || key[i] == '/' || key[i] == '\\') {
            pieces.push_back(key.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// The extension is taken from the file name alone, and a file without one never matches.
bool match_delivery_item(const DeliveryRequirement& requirement, const DeliveryFile& file) {
    const std::string extension = core::file_extension(file.path.filename().native());
    if (extension.empty() || !is_listed(requirement.extensions, text::upper_ascii(extension))) {
        return false;
    }
    const std::vector<std::string_view> pieces = collect_split_pieces(file.key);
    if (requirement.key == "photos_web") {
        return has_segment(pieces, "PHOTOS_WEB", "WEB");
    }
    if (requirement.key == "photos_hd") {
        // A file under both an HD and a web folder, such as "HD/WEB/a.jpg", goes to web photos
        // only.
        return has_segment(pieces, "PHOTOS_HD", "HD") && !has_segment(pieces, "PHOTOS_WEB", "WEB");
    }
    return requirement.words.empty() || std::ranges::any_of(requirement.words, [&](std::string_view word) {
               return file.key.find(word) != std::string::npos;
           });
}

std::expected<DeliveryReport, std::string> check_delivery_folder(
    std::string_view folder, std::string_view preset_key,
    const std::optional<records::PhotoRequirements>& requirements) {
    // Refusals come in this order: sizes, then preset, then folder listing. No file is read before
    // the first two pass.
    if (!valid_requirements(requirements)) {
        return std::unexpected(std::string(kInvalidPhotoRequirements));
    }
    const DeliveryPreset* preset = find_delivery_preset(preset_key);
    if (preset == nullptr) {
        return std::unexpected(std::string(kUnknownDeliveryPreset));
    }
    const fs::path root(folder);
    auto listed = inventory_folder_strict(root);
    if (!listed) {
        return std::unexpected(kFolderUnreadable + platform::error_text(listed.error()));
    }
    const std::vector<DeliveryFile> files = collect_delivery_files(root, *listed);
    // The preset's own key is stored; it equals preset_key, since the lookup compared them.
    DeliveryReport report{.preset = std::string(preset->key),
                          .root = std::string(folder),
                          .conformity = {},
                          .items = {},
                          .photo_requirements = requirements,
                          .missing_required = {}};
    // Both counters cover required deliverables only.
    std::size_t required = 0;
    std::size_t present = 0;
    for (const DeliveryRequirement& requirement : preset->requirements) {
        report.items.push_back(check_item(requirement, files, requirements));
        if (!requirement.required) {
            continue;
        }
        ++required;
        // Any status other than "present" adds the deliverable's label to missing_required.
        if (report.items.back().status == "present") {
            ++present;
        } else {
            report.missing_required.emplace_back(requirement.label);
        }
    }
    report.conformity = conformity_of(required, present);
    return report;
}

}  // namespace zv::imaging

#pragma once

// Names of the files and folders that the export commands create: chapter folders of an album,
// the stem of an ordered (carousel) export, and a free name for a new file in a destination.

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace zv::core {

// The name part of an album chapter's folder: ASCII letters upper-cased, ASCII digits kept, every
// run of other characters (accented letters included) written as one "_", none at either end;
// "CHAPITRE" when nothing remains. "Cérémonie" gives "C_R_MONIE".
std::string chapter_folder_name(std::string_view chapter_title);

// The stem of an ordered export's file names: ASCII letters lower-cased, ASCII digits kept, every
// run of other characters written as one "-", none at either end; "carrousel" when nothing remains.
std::string dash_slug(std::string_view prefix);

// The stem of the web optimiser's names: the rule of dash_slug, "photo" when nothing remains.
// "Soirée au Château 2024" gives "soir-e-au-ch-teau-2024".
std::string seo_slug(std::string_view prefix);

// The web optimiser's name of the index-th picture (from 1): "{slug}-{index}.jpg", the index at least
// three digits, or the first free "{slug}-{index}-{n}.jpg" (n = 1 ... 99999) when an entry of that
// name is in `folder` or the path is already in `given`, else the plain name although it is taken
// (its verified write then fails rather than replace anything). The chosen path is added to
// `given`, so that a run never gives one name twice even before anything is written.
std::string unique_seo_name(std::string_view slug, std::size_t index, const std::filesystem::path& folder,
                            std::set<std::filesystem::path>& given);

// A path inside `folder` for a new file called `name`: the name itself when nothing is there, else
// the first free "stem_n.suffix" (n = 1 ... 99999, split at the name's last "."), else the plain
// name although it is taken. Only looks; the caller creates the file without ever replacing one,
// so a name taken in between makes that creation fail rather than overwrite anything. The name is
// one file name: a "/" in it is written "_", so the path never leaves `folder`.
std::filesystem::path unique_target_path(const std::filesystem::path& folder, std::string_view name);

// The extension that an exported copy keeps: the source's, as written, or "jpg" when the source has
// none, an empty one, or one that is not valid UTF-8.
std::string export_extension(const std::filesystem::path& source);

// "03_C_R_MONIE": the chapter's 1-based position in the album, at least two digits, "_", and
// chapter_folder_name of its title.
std::string album_chapter_folder(std::size_t position, std::string_view chapter_title);

// "001.jpg": the picture's 1-based position in its chapter, at least three digits, ".", and
// export_extension of its source.
std::string album_picture_name(std::size_t position, const std::filesystem::path& source);

// "mariage-03.JPG": the slug of the export's prefix, "-", the picture's 1-based position in the
// list, at least two digits, ".", and export_extension of its source.
std::string ordered_picture_name(std::string_view slug, std::size_t position, const std::filesystem::path& source);

}  // namespace zv::core

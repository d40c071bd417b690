#pragma once

// The verified move of a user's file, journalled before and after, and the Markdown image line of
// an exported file.

#include "core/journal.hpp"
#include "platform/io_error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::core {

inline constexpr std::string_view kChecksumChangedSincePreview =
    "Empreinte modifiée depuis l'aperçu : original conservé";
inline constexpr std::string_view kCopiedSourceRetained =
    "Copié et vérifié ; source conservée : déplacement entre volumes non qualifié pour préserver tous "
    "les flux Windows";

// Moves a file to the target, at or below the output root (its folder created when missing), by a rename that never
// replaces: an "intent" line first, then "moved". A target on another file system receives a verified copy instead, the
// source stays, "copied_source_retained" is written, and the move fails with "Copié et vérifié ; source conservée :
// ...". With an expected checksum, a source that no longer has it is refused before anything is journalled. A journal
// that failed before refuses the move before any rename.
platform::IoResult<void> move_file_verified(const std::filesystem::path& source, const OutputRoot& root,
                                            const std::filesystem::path& target, MoveJournal& journal,
                                            std::optional<std::string_view> expected_checksum = std::nullopt);

// "![{escaped text}]({encoded text})\n" for a file name in a Markdown document.
std::string encode_markdown_link(std::string_view text);

}  // namespace zv::core

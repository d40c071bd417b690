#include "core/file_ops.hpp"

#include "core/checksum.hpp"
#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "core/safe_write.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <cstdint>

namespace zv::core {

using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

// Both folders' entries reach the disk, so that the rename survives a crash.
IoResult<void> flush_both_folders(const DirectoryChain& from, const DirectoryChain& to) {
    ZV_TRY(platform::flush_handle(to.folder()));
    return platform::flush_handle(from.folder());
}

// The target lies on another file system: a verified copy of the very content announced in the
// "intent" line, the source kept, and the move reported as not done.
IoResult<void> copy_across_file_systems(PinnedFile& opened_source, const std::filesystem::path& source,
                                        const OutputRoot& root, const std::filesystem::path& target,
                                        MoveJournal& journal, const std::string& checksum) {
    const auto copy = ZV_TRY(
        copy_handle_verified(opened_source, root, target, ExpectedChecksum{checksum, kSourceChangedOrCopyCorrupt}));
    if (auto logged = append_journal_event(journal, kJournalCopiedSourceRetained, source, target, copy.checksum);
        !logged) {
        return logged;
    }
    return std::unexpected(IoError::own(IoErrorKind::other, std::string(kCopiedSourceRetained)));
}

}  // namespace

IoResult<void> move_file_verified(const std::filesystem::path& source, const OutputRoot& root,
                                  const std::filesystem::path& target, MoveJournal& journal,
                                  std::optional<std::string_view> expected_checksum) {
    ZV_TRY(refuse_linked_path(target));
    auto pinned = ZV_TRY(open_regular_file(source, platform::OpenMode::read_movable_file));
    const auto checksum = ZV_TRY(sha256_handle(pinned.file()));
    if (expected_checksum && *expected_checksum != checksum) {
        return std::unexpected(IoError::own(IoErrorKind::other, std::string(kChecksumChangedSincePreview)));
    }
    auto place = ZV_TRY(place_of_target(root, target));
    ZV_TRY(append_journal_event(journal, kJournalIntent, source, target, checksum));
    auto renamed = platform::rename_handle_no_replace(pinned.file(), place.folder.folder(), place.name);
    if (!renamed) {
        if (renamed.error().kind() == IoErrorKind::crosses_devices) {
            return copy_across_file_systems(pinned, source, root, target, journal, checksum);
        }
        return renamed;
    }
    // The file has moved whatever happens next, so the journal says so first.
    auto logged = append_journal_event(journal, kJournalMoved, source, target, checksum);
    auto flushed = flush_both_folders(pinned.chain(), place.folder);
    return logged ? flushed : logged;
}

namespace {

// Markdown's special characters escaped, HTML's made entities, control characters made spaces.
std::string markdown_escaped(std::string_view utf8) {
    std::string escaped;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<std::uint8_t>(c);
        // U+0080 to U+009F, the C1 controls, are the two bytes C2 80 to C2 9F.
        const bool c1_control = byte == 0xC2 && i + 1 < utf8.size() && static_cast<std::uint8_t>(utf8[i + 1]) >= 0x80 &&
                                static_cast<std::uint8_t>(utf8[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1_control) {
            escaped += ' ';
            i += c1_control ? 1 : 0;
        } else if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else if (c == '>') {
            escaped += "&gt;";
        } else if (std::string_view("*[\\]_`").find(c) != std::string_view::npos) {
            escaped += '\\';
            escaped += c;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Every byte but ASCII letters, digits and "-._~" as "%" and two upper-case hexadecimal digits.
std::string percent_encoded(std::string_view utf8) {
    static constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : utf8) {
        const auto byte = static_cast<std::uint8_t>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4U];
            encoded += kHexDigits[byte & 0x0FU];
        }
    }
    return encoded;
}

}  // namespace

std::string encode_markdown_link(std::string_view text) {
    const std::string utf8 = text::lossy_utf8(text);
    return "![" + markdown_escaped(utf8) + "](" + percent_encoded(utf8) + ")\n";
}

}  // namespace zv::core

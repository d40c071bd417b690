/*
 * Parses the byte answers of the Windows directory and stream queries into records without calling
 * the system. Both readers walk a chain of records in which each record's first four bytes give
 * the offset of the next, with zero marking the last. frame_of checks that offset and the name
 * length against the bytes left before any field is read. read_le and read_units then read fixed
 * offsets inside the checked record. A malformed record fails the whole answer rather than
 * yielding part of it.
 */
#include "platform/native_records.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>

namespace zv::platform {

namespace {

// Directory records keep the next offset at 0, the last write at 24, the size at 40, the
// attributes at 56 and the name length at 60, with the name following this 64-byte head.
constexpr std::size_t kDirectoryRecordHead = 64;
// Stream records keep the name length at 4, and the name starts at byte 24.
constexpr std::size_t kStreamRecordHead = 24;

// Assembles the value from the highest byte down, so bytes 34 12 read as a uint16 give 0x1234. The
// caller must have checked that sizeof(Number) bytes exist from `at`.
template <typename Number>
Number read_le(std::span<const std::byte> bytes, std::size_t at) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = sizeof(Number); i-- > 0;) {
        value = (value << 8U) | std::to_integer<std::uint64_t>(bytes[at + i]);
    }
    return static_cast<Number>(value);
}

std::u16string read_units(std::span<const std::byte> bytes, std::size_t at, std::size_t byte_count) {
    // An odd byte count would drop its last byte, but frame_of refuses odd name lengths before
    // this is reached.
    std::u16string units(byte_count / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = read_le<char16_t>(bytes, at + 2 * i);
    }
    return units;
}

IoError invalid_directory_data(const char* message) { return IoError::own(IoErrorKind::invalid_data, message); }

IoError invalid_stream_answer(const char* message) { return IoError::own(IoErrorKind::other, message); }

bool is_relative_name(std::u16string_view name) noexcept {
    // The explicit length 4 keeps the zero unit in the set; without it the view would stop at the
    // literal's first zero.
    return name.find_first_of(std::u16string_view(u"/:\\\0", 4)) == std::u16string_view::npos;
}

// The size of the record at `at`, or nothing when its offset, size or name length is malformed.
struct RecordFrame {
    std::size_t size = 0;
    std::uint32_t next = 0;
    std::uint32_t name_bytes = 0;
};

std::optional<RecordFrame> frame_of(std::span<const std::byte> answer, std::size_t at, std::size_t head,
                                    std::size_t name_length_at, bool empty_name_allowed) {
    // Callers check answer.size() - at >= head first, so this never wraps and the length field
    // read below lies inside the head.
    const std::size_t remaining = answer.size() - at;
    RecordFrame frame;
    frame.next = read_le<std::uint32_t>(answer, at);
    // The last record (next 0) takes every byte left. Example: 200 bytes at 0 with next 80 give an
    // 80-byte frame, so a directory name may span at most 16 bytes.
    frame.size = frame.next == 0 ? remaining : frame.next;
    frame.name_bytes = read_le<std::uint32_t>(answer, at + name_length_at);
    // Requiring next >= head keeps each step moving forward, so the walk always ends. An offset
    // equal to the bytes left fails on the next turn as truncated.
    const bool bad_offset = frame.next % 8 != 0 || frame.size > remaining || frame.size < head;
    const bool bad_name = frame.name_bytes > frame.size - std::min(frame.size, head) || frame.name_bytes % 2 != 0 ||
                          (frame.name_bytes == 0 && !empty_name_allowed);
    if (bad_offset || bad_name) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace

IoResult<std::vector<NativeDirectoryRecord>> read_directory_records(std::span<const std::byte> answer) {
    if (answer.empty() || answer.size() > kNativeAnswerBytes) {
        return std::unexpected(invalid_directory_data("Réponse d'inventaire Windows vide ou trop grande"));
    }
    std::vector<NativeDirectoryRecord> records;
    for (std::size_t at = 0;;) {
        if (answer.size() - at < kDirectoryRecordHead) {
            return std::unexpected(invalid_directory_data("Entrée d'inventaire Windows tronquée"));
        }
        const auto frame = frame_of(answer, at, kDirectoryRecordHead, 60, false);
        if (!frame) {
            return std::unexpected(invalid_directory_data("Nom ou offset d'inventaire Windows invalide"));
        }
        NativeDirectoryRecord record;
        record.name = read_units(answer, at + kDirectoryRecordHead, frame->name_bytes);
        // "." and ".." are skipped but still advance the walk, and their fields are never read.
        if (record.name != u"." && record.name != u"..") {
            if (!is_relative_name(record.name)) {
                return std::unexpected(invalid_directory_data("Nom d'inventaire Windows non relatif"));
            }
            record.last_write = read_le<std::int64_t>(answer, at + 24);
            record.size = read_le<std::uint64_t>(answer, at + 40);
            record.attributes = read_le<std::uint32_t>(answer, at + 56);
            records.push_back(std::move(record));
        }
        if (frame->next == 0) {
            return records;
        }
        at += frame->next;
    }
}

IoResult<void> refuse_named_streams(std::span<const std::byte> answer) {
    if (answer.size() < kStreamRecordHead || answer.size() > kNativeAnswerBytes) {
        return std::unexpected(invalid_stream_answer("Réponse de flux Windows invalide"));
    }
    for (std::size_t at = 0;;) {
        if (answer.size() - at < kStreamRecordHead) {
            return std::unexpected(invalid_stream_answer("Entrée de flux Windows tronquée"));
        }
        const auto frame = frame_of(answer, at, kStreamRecordHead, 4, true);
        if (!frame) {
            return std::unexpected(invalid_stream_answer("Offset ou nom de flux Windows invalide"));
        }
        const std::u16string name = read_units(answer, at + kStreamRecordHead, frame->name_bytes);
        // An empty name passes, and so does the unnamed data stream; any other name refuses the
        // whole answer.
        if (!name.empty() && name != u"::$DATA") {
            return std::unexpected(invalid_stream_answer(
                "Flux alternatifs Windows : copie complète non prise en charge, original conservé"));
        }
        if (frame->next == 0) {
            return {};
        }
        at += frame->next;
    }
}

}  // namespace zv::platform

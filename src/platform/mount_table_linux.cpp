/*
 * Parses /proc/self/mountinfo-style text. The file is read line by line, and each line is split at
 * blanks. The fields before and after the "-" separator are checked, and the textual fields are
 * unescaped into a MountEntry. Lines that fail any check are dropped.
 */
#if defined(__linux__)

#include "platform/mount_table.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace zv::platform {

namespace {

bool is_octal(char c) noexcept { return c >= '0' && c <= '7'; }

constexpr std::size_t kFieldsBeforeSeparator = 6;  // id, parent, MAJ:MIN, root, mount point, options
constexpr std::size_t kFieldsAfterSeparator = 2;   // type, source (the super options may be missing)

}  // namespace

std::string unescape_mount_field(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // i + 3 < size means all three digits lie inside the field; "\040" gives 4 × 8 + 0 = 32, a
        // space.
        const bool octal = field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) &&
                           is_octal(field[i + 2]) && is_octal(field[i + 3]);
        if (octal) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::optional<MountEntry> parse_mount_line(std::string_view line) {
    std::istringstream fields{std::string(line)};
    std::vector<std::string> parts;
    for (std::string part; fields >> part;) {
        parts.push_back(std::move(part));
    }
    // The optional fields vary in number, so the type and source are found from the first "-"
    // rather than by position.
    const auto separator = std::find(parts.begin(), parts.end(), "-");
    const auto before = static_cast<std::size_t>(separator - parts.begin());
    // In "36 35 98:0 / /mnt rw - ext3 /dev/root rw", six fields precede the "-" and four follow
    // from it. With only the type and source, three would still follow, more than two. A line
    // ending at the type gives two and is dropped.
    if (separator == parts.end() || before < kFieldsBeforeSeparator ||
        static_cast<std::size_t>(parts.end() - separator) <= kFieldsAfterSeparator) {
        return std::nullopt;
    }
    MountEntry entry;
    const std::string& id = parts[0];
    const auto [id_end, id_error] = std::from_chars(id.data(), id.data() + id.size(), entry.id);
    // The whole token must be digits, so "12x" is refused rather than read as 12.
    if (id_error != std::errc() || id_end != id.data() + id.size()) {
        return std::nullopt;
    }
    if (std::sscanf(parts[2].c_str(), "%u:%u", &entry.major, &entry.minor) != 2) {
        return std::nullopt;
    }
    entry.device = parts[2];
    entry.root = unescape_mount_field(parts[3]);
    entry.mount_point = unescape_mount_field(parts[4]);
    entry.type = unescape_mount_field(*(separator + 1));
    entry.source = unescape_mount_field(*(separator + 2));
    return entry;
}

IoResult<std::vector<MountEntry>> read_mount_table(const std::filesystem::path& file) {
    // errno is cleared because the stream need not set it; when it stays 0, the failure is
    // reported as not found.
    errno = 0;
    std::ifstream in(file);
    if (!in) {
        return std::unexpected(IoError::from_os(errno != 0 ? errno : ENOENT));
    }
    std::vector<MountEntry> entries;
    for (std::string line; std::getline(in, line);) {
        if (auto entry = parse_mount_line(line)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

}  // namespace zv::platform

#endif

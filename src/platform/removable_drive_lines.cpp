/*
 * Turns the text answer of the Windows removable-disk query into RemovableDrive records without
 * touching the system. Each line is trimmed and cut at every "|" by split_fields, and is kept only
 * when its first field ends with ":". The label is trimmed, and the size and free fields go
 * through decimal_number, which accepts a number only when it fills its whole field. Each line is
 * read on its own, so an unreadable line drops only itself.
 */
#include "platform/removable_volumes.hpp"

#include "text/blank.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace zv::platform {

namespace {

// Every bar opens a new field, so "E:||5|" gives four fields with the last one empty, and a line
// without a bar gives one field. The result is never empty, which lets the caller read fields[0]
// without a check.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

// A decimal number as it stands in its field, sign, fraction and exponent included; nothing when
// the field is empty, holds anything else (white space too) or is no finite number.
std::optional<double> decimal_number(std::string_view field) {
    // "+12" becomes "12", while "+-1" keeps its plus and fails below, so a doubled sign is never
    // read as a negative number.
    if (field.starts_with('+') && !field.substr(1).starts_with('-')) {
        field.remove_prefix(1);  // from_chars reads a minus sign only
    }
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Trailing text such as "12x" fails the end check. "inf" and "nan" are parsed by from_chars
    // but refused by isfinite.
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::filesystem::path path_of_utf8(std::string_view text) {
    // Building from a u8string makes the bytes count as UTF-8 rather than as the native narrow
    // encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::vector<RemovableDrive> parse_removable_drive_lines(std::string_view output) {
    std::vector<RemovableDrive> drives;
    for (std::size_t start = 0; start < output.size();) {
        // A last line without "\n" ends at the end of the output. start then passes size, which
        // ends the loop.
        const std::size_t end = std::min(output.find('\n', start), output.size());
        const std::string_view line = text::trim_white_space(output.substr(start, end - start));
        start = end + 1;
        const auto fields = split_fields(line);
        // A blank line gives one empty field and is skipped. "E:|CARTE|1024|512" gives mount point
        // "E:\", label "CARTE", size 1024 and free 512.
        if (fields[0].empty() || !fields[0].ends_with(':')) {
            continue;
        }
        RemovableDrive drive;
        drive.mount_point = path_of_utf8(std::string(fields[0]) + "\\");
        // On a line with fewer fields, each missing label becomes empty and each missing size
        // stays unknown.
        drive.label = fields.size() > 1 ? std::string(text::trim_white_space(fields[1])) : std::string();
        drive.size_bytes = fields.size() > 2 ? decimal_number(fields[2]) : std::nullopt;
        drive.free_bytes = fields.size() > 3 ? decimal_number(fields[3]) : std::nullopt;
        drives.push_back(std::move(drive));
    }
    return drives;
}

}  // namespace zv::platform

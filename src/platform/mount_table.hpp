#pragma once

// The system's table of mounted file systems (/proc/self/mountinfo), read without a shell or a
// child process. Each line: id, parent, MAJ:MIN, root, mount point, options, optional fields, "-",
// type, source, super options. Blanks and other unsafe bytes of a field are written there as octal
// escapes ("\040" for a space); the entries below hold them undone.

#include "platform/io_error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

struct MountEntry {
    std::uint64_t id = 0;  // the mount's own number, which names it as a folder's mount id does
    std::string device;    // "MAJ:MIN" as the table writes it
    unsigned major = 0;    // 0 for a file system without a block device of its own
    unsigned minor = 0;
    std::string root;  // the folder of the file system mounted there; "/" for the whole of it
    std::filesystem::path mount_point;
    std::string type;
    std::string source;
};

// Undoes the octal escapes (a backslash and three octal digits) of a field; any other backslash
// stays as it is.
std::string unescape_mount_field(std::string_view field);

// One line of the table, or nothing when it lacks a field, its "-" separator, a readable mount id
// or a readable MAJ:MIN.
std::optional<MountEntry> parse_mount_line(std::string_view line);

// Every readable line of the table at that path (the process's own by default; tests point it at a
// prepared file), in order; lines that do not parse are skipped. Fails when the file cannot be opened.
IoResult<std::vector<MountEntry>> read_mount_table(const std::filesystem::path& file = "/proc/self/mountinfo");

}  // namespace zv::platform

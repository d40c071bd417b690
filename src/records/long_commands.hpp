#pragma once

// The 31 long commands, which run only as managed operations, and the arguments each one reads:
// keys, kinds and reading order. The reading stops at the first argument that fails, so the
// order decides which fault a malformed request reports.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.hpp"
#include "records/tool_args.hpp"

namespace zv::records {

enum class LongArgKind {
    text,
    text_list,
    flag,
    brand_profile,
    photo_requirements,  // the only optional one: absent or null means no requirements
    album_chapters,
    video_markers,
};

struct LongArgSpec {
    std::string_view key;
    LongArgKind kind;
};

struct LongCommandSpec {
    std::string_view name;
    std::span<const LongArgSpec> args;  // in reading order
    // The command works on the operation's project and must refuse to run without one before it
    // reads any argument.
    bool requires_project = false;
};

// Every long command, in a fixed order.
std::span<const LongCommandSpec> long_commands();

// The command of that exact name (case-sensitive), or nothing for a name that is not a long command.
const LongCommandSpec* find_long_command(std::string_view name);

// The values that a command's arguments were read into, by key.
class LongCommandArgs {
public:
    using ArgValue =
        std::variant<std::string, std::vector<std::string>, bool, BrandProfile, std::optional<PhotoRequirements>,
                     std::vector<AlbumChapter>, std::vector<VideoMarker>>;

    // Asking for a key that the command does not read, or in another kind, is a programming
    // error and throws std::logic_error.
    const std::string& text(std::string_view key) const;
    const std::vector<std::string>& texts(std::string_view key) const;
    bool flag(std::string_view key) const;
    const BrandProfile& brand_profile(std::string_view key) const;
    const std::optional<PhotoRequirements>& photo_requirements(std::string_view key) const;
    const std::vector<AlbumChapter>& album_chapters(std::string_view key) const;
    const std::vector<VideoMarker>& video_markers(std::string_view key) const;

private:
    friend json::Result<LongCommandArgs> read_long_command_args(const LongCommandSpec& command,
                                                                const json::Value& args);

    void add(std::string_view key, ArgValue value);
    template <class T>
    const T& get(std::string_view key) const;

    std::vector<std::pair<std::string_view, ArgValue>> values_;
};

// Reads the command's arguments from its arguments object in the command's order; the first
// failure is the command's error ("Paramètre {} invalide : {}") and the later keys are not read.
// Keys that the command does not read are ignored.
json::Result<LongCommandArgs> read_long_command_args(const LongCommandSpec& command, const json::Value& args);

}  // namespace zv::records

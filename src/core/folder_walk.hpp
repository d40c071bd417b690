#pragma once

// The one lister of folder trees. It never follows a link: the root stays pinned for the whole walk,
// each folder is pinned again while it is listed, and every folder it cannot enter and every link,
// mount point or placeholder it meets becomes an issue instead of a failure.

#include "json/field.hpp"
#include "platform/io_error.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::core {

inline constexpr std::string_view kIssueUnsafeDirectory = "UNSAFE_DIRECTORY";
inline constexpr std::string_view kIssueDirectoryUnreadable = "DIRECTORY_UNREADABLE";
inline constexpr std::string_view kIssueLinkRefused = "LINK_REFUSED";
inline constexpr std::string_view kLinkRefusedMessage = "Lien, jonction ou fichier cloud non pris en charge";

// A problem met with one path, in the form the tools report it.
struct IssueRecord {
    std::string path;
    std::string code;
    std::string message;

    friend bool operator==(const IssueRecord&, const IssueRecord&) = default;

    static constexpr std::string_view json_name = "IssueRecord";
    static constexpr auto json_fields = std::make_tuple(json::field<&IssueRecord::path>("path"),
                                                        json::field<&IssueRecord::code>("code"),
                                                        json::field<&IssueRecord::message>("message"));
};

struct FolderInventory {
    // Every file below the root, formed from the root as given; sorted component by component.
    std::vector<std::filesystem::path> files;
    // Sorted by path text; issues of one path keep the order in which they were found.
    std::vector<IssueRecord> issues;
};

// Lets a test act between the listing of a folder and the visit of the folders found in it.
struct WalkHooks {
    std::function<void(const std::filesystem::path& folder)> before_visit;
};

// Fails only when the root itself cannot be pinned.
platform::IoResult<FolderInventory> inventory_folder(const std::filesystem::path& root,
                                                     const WalkHooks& hooks = {});

}  // namespace zv::core

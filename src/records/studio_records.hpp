#pragma once

// Records of the studio's own catalogue that several replies carry whole: a wedding project, a
// client follow-up sheet, a memory card, a testimonial and a saved workspace draft. Keys ending in
// "Json" hold JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"

namespace zv::records {

// Every text is present; a column without a value is the empty text.
struct Project {
    std::string id;
    std::string name;
    std::string couple_name;
    std::string event_date;
    std::string location;
    std::string event_type;
    std::string package_name;
    std::string main_folder;
    std::string created_at;
    std::string status;

    friend bool operator==(const Project&, const Project&) = default;

    static constexpr std::string_view json_name = "Project";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&Project::id>("id"), json::field<&Project::name>("name"),
        json::field<&Project::couple_name>("coupleName"), json::field<&Project::event_date>("eventDate"),
        json::field<&Project::location>("location"), json::field<&Project::event_type>("eventType"),
        json::field<&Project::package_name>("packageName"), json::field<&Project::main_folder>("mainFolder"),
        json::field<&Project::created_at>("createdAt"), json::field<&Project::status>("status"));
};

struct FollowupClient {
    std::string id;
    std::string couple_name;
    std::string event_date;
    std::string phone;
    std::string notes;
    std::string steps_json;
    std::string created_at;

    friend bool operator==(const FollowupClient&, const FollowupClient&) = default;

    static constexpr std::string_view json_name = "FollowupClient";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&FollowupClient::id>("id"), json::field<&FollowupClient::couple_name>("coupleName"),
        json::field<&FollowupClient::event_date>("eventDate"), json::field<&FollowupClient::phone>("phone"),
        json::field<&FollowupClient::notes>("notes"), json::field<&FollowupClient::steps_json>("stepsJson"),
        json::field<&FollowupClient::created_at>("createdAt"));
};

struct MemoryCard {
    std::string id;
    std::string label;
    std::string brand;
    std::string model;
    std::int64_t capacity_gb = 0;
    std::string internal_number;
    std::string purchase_date;                // free text
    std::optional<std::string> last_used_at;  // the last backup or error recorded
    std::int64_t backup_count = 0;
    std::int64_t error_count = 0;
    std::string status;
    std::string notes;

    friend bool operator==(const MemoryCard&, const MemoryCard&) = default;

    static constexpr std::string_view json_name = "MemoryCard";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&MemoryCard::id>("id"), json::field<&MemoryCard::label>("label"),
        json::field<&MemoryCard::brand>("brand"), json::field<&MemoryCard::model>("model"),
        json::field<&MemoryCard::capacity_gb>("capacityGb"),
        json::field<&MemoryCard::internal_number>("internalNumber"),
        json::field<&MemoryCard::purchase_date>("purchaseDate"), json::field<&MemoryCard::last_used_at>("lastUsedAt"),
        json::field<&MemoryCard::backup_count>("backupCount"), json::field<&MemoryCard::error_count>("errorCount"),
        json::field<&MemoryCard::status>("status"), json::field<&MemoryCard::notes>("notes"));
};

// What the user types about a card, at creation and on update.
struct MemoryCardDetails {
    std::string label;
    std::string brand;
    std::string model;
    std::int64_t capacity_gb = 0;
    std::string internal_number;
    std::string purchase_date;
    std::string notes;
};

struct Testimonial {
    std::string id;
    std::string author;  // may be empty
    std::string text;
    std::vector<std::string> tags;
    std::vector<std::string> photos;  // paths as the page gave them
    std::string created_at;

    friend bool operator==(const Testimonial&, const Testimonial&) = default;

    static constexpr std::string_view json_name = "Testimonial";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&Testimonial::id>("id"), json::field<&Testimonial::author>("author"),
        json::field<&Testimonial::text>("text"), json::field<&Testimonial::tags>("tags"),
        json::field<&Testimonial::photos>("photos"), json::field<&Testimonial::created_at>("createdAt"));
};

// The saved work document of one tool for one workspace; the content is the JSON text exactly as
// the front end sent it.
struct WorkspaceDraft {
    std::int64_t document_version = 1;
    std::int64_t revision = 0;
    std::string content_json;
    std::string updated_at;

    friend bool operator==(const WorkspaceDraft&, const WorkspaceDraft&) = default;

    static constexpr std::string_view json_name = "WorkspaceDraft";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&WorkspaceDraft::document_version>("documentVersion"),
        json::field<&WorkspaceDraft::revision>("revision"), json::field<&WorkspaceDraft::content_json>("contentJson"),
        json::field<&WorkspaceDraft::updated_at>("updatedAt"));
};

}  // namespace zv::records

#pragma once

// The form of a new wedding project, as the front end fills it in: the `input` argument of
// `create_project_structure`. The reader checks form and types only; what the texts must hold
// (a couple name, a date, a parent folder) is the command body's concern.

#include <string>
#include <string_view>
#include <tuple>

#include "json/args.hpp"
#include "json/field.hpp"
#include "json/value.hpp"

namespace zv::records {

struct ProjectInput {
    std::string couple_name;
    std::string event_date;
    std::string location;
    std::string event_type;
    std::string package_name;
    std::string photographer;
    std::string videographer;
    std::string assistants;
    bool has_drone = false;
    bool has_live_teaser = false;
    bool has_album = false;
    std::string contract_link;
    std::string notes;
    std::string parent_dir;

    friend bool operator==(const ProjectInput&, const ProjectInput&) = default;

    static constexpr std::string_view json_name = "ProjectInput";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&ProjectInput::couple_name>("coupleName"), json::field<&ProjectInput::event_date>("eventDate"),
        json::field<&ProjectInput::location>("location"), json::field<&ProjectInput::event_type>("eventType"),
        json::field<&ProjectInput::package_name>("packageName"),
        json::field<&ProjectInput::photographer>("photographer"),
        json::field<&ProjectInput::videographer>("videographer"), json::field<&ProjectInput::assistants>("assistants"),
        json::field<&ProjectInput::has_drone>("hasDrone"), json::field<&ProjectInput::has_live_teaser>("hasLiveTeaser"),
        json::field<&ProjectInput::has_album>("hasAlbum"), json::field<&ProjectInput::contract_link>("contractLink"),
        json::field<&ProjectInput::notes>("notes"), json::field<&ProjectInput::parent_dir>("parentDir"));
};

// Reads a project form from a parsed value; the error is the bare reading error.
json::Result<ProjectInput> read_project_input(const json::Value& value);

// Takes the argument "input" of `create_project_structure` out of the request and reads it; the
// error is the command error "invalid args `input` for command `create_project_structure`: ...".
json::Result<ProjectInput> read_project_input_arg(const json::Payload& payload);

}  // namespace zv::records

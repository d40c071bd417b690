#pragma once

// The form of a teaser folder (where a short edited film of a wedding is prepared): the `input`
// argument of `create_teaser_structure`. `format` is any text; the body decides what it means.

#include <string>
#include <string_view>
#include <tuple>

#include "json/args.hpp"
#include "json/field.hpp"
#include "json/value.hpp"

namespace zv::records {

struct TeaserInput {
    std::string couple_name;
    std::string event_date;
    std::string location;
    std::string format;
    std::string music_notes;
    std::string intro_text;
    std::string sequences_notes;
    bool has_logo = false;
    std::string parent_dir;

    friend bool operator==(const TeaserInput&, const TeaserInput&) = default;

    static constexpr std::string_view json_name = "TeaserInput";
    static constexpr auto json_fields = std::make_tuple(
        json::field<&TeaserInput::couple_name>("coupleName"), json::field<&TeaserInput::event_date>("eventDate"),
        json::field<&TeaserInput::location>("location"), json::field<&TeaserInput::format>("format"),
        json::field<&TeaserInput::music_notes>("musicNotes"), json::field<&TeaserInput::intro_text>("introText"),
        json::field<&TeaserInput::sequences_notes>("sequencesNotes"), json::field<&TeaserInput::has_logo>("hasLogo"),
        json::field<&TeaserInput::parent_dir>("parentDir"));
};

// Takes the argument "input" of `create_teaser_structure` out of the request and reads it; the
// error is the command error "invalid args `input` for command `create_teaser_structure`: ...".
json::Result<TeaserInput> read_teaser_input(const json::Payload& payload);

}  // namespace zv::records

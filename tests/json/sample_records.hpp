/*
 * Declares the record types shared by the reading and writing tests, each through two static
 * members. json_name appears in messages such as "expected struct Profile", and json_fields is a
 * tuple binding each member to its key. The tuple's order is the element order of the positional
 * array form, as ["Ana",true,7] for Profile shows. error_of reduces a Result to its error text so
 * expected messages can be compared in tables.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field.hpp"
#include "json/value.hpp"

// Small records declared the way the application declares its own.
namespace zv::json::test {

// The error text of a failed reading; empty when it succeeded.
template <class T>
std::string error_of(const Result<T>& result) {
    // Because success gives an empty string, a table can use "" as the expected outcome for an
    // accepted input.
    return result.has_value() ? std::string() : result.error();
}

struct Profile {
    std::string name;
    bool active = false;
    std::uint32_t count = 0;

    friend bool operator==(const Profile&, const Profile&) = default;

    static constexpr std::string_view json_name = "Profile";
    static constexpr auto json_fields = std::make_tuple(
        field<&Profile::name>("name"), field<&Profile::active>("active"), field<&Profile::count>("count"));
};

struct Chapter {
    std::string name;
    std::vector<std::string> files;

    friend bool operator==(const Chapter&, const Chapter&) = default;

    static constexpr std::string_view json_name = "Chapter";
    static constexpr auto json_fields = std::make_tuple(field<&Chapter::name>("name"), field<&Chapter::files>("files"));
};

struct Album {
    std::string title;
    std::vector<Chapter> chapters;
    // The optional allows the key to be absent or null, but the positional form still needs an
    // element here.
    std::optional<std::uint32_t> limit;

    friend bool operator==(const Album&, const Album&) = default;

    static constexpr std::string_view json_name = "Album";
    static constexpr auto json_fields = std::make_tuple(
        field<&Album::title>("title"), field<&Album::chapters>("chapters"), field<&Album::limit>("limit"));
};

// One member of each numeric kind and a value kept whole.
struct Measures {
    std::int64_t score = 0;
    std::uint64_t total = 0;
    std::int32_t offset = 0;
    std::uint8_t level = 0;
    double ratio = 0.0;
    // Kept as parsed, so its own nesting counts toward the reader's depth limit.
    Value extra;

    friend bool operator==(const Measures&, const Measures&) = default;

    static constexpr std::string_view json_name = "Measures";
    static constexpr auto json_fields = std::make_tuple(
        field<&Measures::score>("score"), field<&Measures::total>("total"), field<&Measures::offset>("offset"),
        field<&Measures::level>("level"), field<&Measures::ratio>("ratio"), field<&Measures::extra>("extra"));
};

struct Settings {
    std::string name;
    std::string prefix;
    std::uint32_t cache_mb = 0;

    friend bool operator==(const Settings&, const Settings&) = default;

    static constexpr std::string_view json_name = "Settings";
    // field_or takes a factory for the value used when the key is absent. The key may differ from
    // the member name, as "cacheMb" does.
    static constexpr auto json_fields = std::make_tuple(
        field<&Settings::name>("name"), field_or<&Settings::prefix>("prefix", [] { return std::string("studio"); }),
        field_or<&Settings::cache_mb>("cacheMb", [] { return std::uint32_t{512}; }));
};

// Counts by free-text key, as the summaries keep them.
struct Tally {
    std::string label;
    // A std::map keeps its keys unique and in byte order, so a repeated key can hold only one
    // count.
    std::map<std::string, std::uint64_t> counts;

    friend bool operator==(const Tally&, const Tally&) = default;

    static constexpr std::string_view json_name = "Tally";
    static constexpr auto json_fields = std::make_tuple(field<&Tally::label>("label"), field<&Tally::counts>("counts"));
};

}  // namespace zv::json::test

#pragma once

// How one command is carried out: its arguments are read one after the other in a fixed order (the
// first that cannot be read answers the call and nothing else runs), its body runs with the values
// read, and its outcome becomes the reply. A command is declared by its body and its argument
// kinds, in reading order:
//
//   run_command<&commands::list_media_files, arg::state, arg::text<"projectId">>
//
// A command whose body this build lacks names `unavailable` as its body: its arguments are still
// read, then it answers that it is unavailable.
//
// Each argument kind read from the page names its `key` and whether it may be left out
// (`optional`); the front end's contract is written from them.
//
// A long command is declared the same way, with the kinds of `long_arg`, which read the arguments
// object of its operation:
//
//   run_long<&commands::run_backup, long_arg::path<"source">, long_arg::path_list<"destinations">>
//
// An argument that names files or folders is declared as a path (`path`, `path_list`, or
// `paths_in` around a record's kind), so that a path text the system would read otherwise than it
// is written is refused before any body sees it.

#include "app/command_context.hpp"
#include "commands/app_state.hpp"
#include "commands/long_command_runner.hpp"
#include "json/args.hpp"
#include "json/command_call.hpp"
#include "json/record.hpp"
#include "platform/path_text.hpp"
#include "records/media_ratings.hpp"
#include "records/project_input.hpp"
#include "records/studio_settings.hpp"
#include "records/teaser_input.hpp"
#include "records/tool_args.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zv::app {

// A success carries the JSON text of the result; a failure carries one error text.
using CommandReply = json::Reply;

// What a command's argument readers see of its call.
struct Invocation {
    std::string_view command;
    const json::Payload& payload;
    const CommandContext& context;
};

// "state not managed for field `{key}` on command `{command}`. You must call `.manage()` before
// using this command"
std::string state_not_managed_message(std::string_view key, std::string_view command);
// "Commande indisponible dans cette version : {command}"
std::string unavailable_message(std::string_view command);
// "La commande {command} a échoué : {what}", or without the colon part when nothing was said.
std::string body_failed_message(std::string_view command, std::string_view what);

// An argument key as a template argument.
template <std::size_t N>
struct Key {
    char text[N]{};
    // Implicit, so that a key is written as a plain literal: arg::text<"projectId">.
    constexpr Key(const char (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = literal[i];
        }
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace detail {

// Whether one of the paths that a value read from the page carries holds a zero byte: the value
// itself for a text, each element of a list, and the path fields of the records that name folders
// or files.
inline bool has_zero_byte_path(const std::string& path) { return platform::holds_zero_byte(path); }
inline bool has_zero_byte_path(const std::vector<std::string>& paths) {
    return std::ranges::any_of(paths, [](const std::string& path) { return platform::holds_zero_byte(path); });
}
inline bool has_zero_byte_path(const records::ProjectInput& input) { return has_zero_byte_path(input.parent_dir); }
inline bool has_zero_byte_path(const records::TeaserInput& input) { return has_zero_byte_path(input.parent_dir); }
inline bool has_zero_byte_path(const records::StudioSettings& settings) {
    return has_zero_byte_path(settings.default_project_folder) || has_zero_byte_path(settings.default_export_folder);
}
inline bool has_zero_byte_path(const records::AlbumChapter& chapter) { return has_zero_byte_path(chapter.files); }
inline bool has_zero_byte_path(const records::VideoMarker& marker) { return has_zero_byte_path(marker.file); }
template <class Record>
bool has_zero_byte_path(const std::vector<Record>& records) {
    return std::ranges::any_of(records, [](const Record& record) { return has_zero_byte_path(record); });
}

}  // namespace detail

// The argument kinds. Each names the type the body receives and reads it from the call; failures
// come as the full reply text.
namespace arg {

// A key of the page's arguments read with the json layer's reader of its kind; optional: absent
// or null is accepted.
template <class T, json::Result<T> (*Read)(const json::Payload&, std::string_view, std::string_view), Key K,
          bool Optional = false>
struct kind {
    static constexpr std::string_view key = K.view();
    static constexpr bool optional = Optional;
    using type = T;
    static json::Result<type> read(const Invocation& call) { return Read(call.payload, call.command, key); }
};

template <Key K>
using text = kind<std::string, &json::arg_text, K>;
template <Key K>
using optional_text = kind<std::optional<std::string>, &json::arg_optional_text, K, true>;
template <Key K>
using optional_count = kind<std::optional<std::uint32_t>, &json::arg_optional_count, K, true>;
template <Key K>
using integer = kind<std::int64_t, &json::arg_integer, K>;
template <Key K>
using size = kind<std::uint64_t, &json::arg_size, K>;
template <Key K>
using flag = kind<bool, &json::arg_flag, K>;
template <Key K>
using any_value = kind<json::Value, &json::arg_any, K>;
template <Key K>
using text_list = kind<std::vector<std::string>, &json::arg_text_list, K>;

// An argument that names files or folders (a text, a list of texts, or a record with path fields),
// read by `Kind`, then refused when one of its paths holds a zero byte: every path a command
// receives passes here before any body sees it, and the system, which stops reading a path at that
// byte, would work on another file or folder than the one named.
template <class Kind>
struct paths_in : Kind {
    static json::Result<typename Kind::type> read(const Invocation& call) {
        auto value = ZV_TRY(Kind::read(call));
        if (app::detail::has_zero_byte_path(value)) {
            return std::unexpected(
                json::detail::command_arg_error(call.command, Kind::key, platform::kZeroBytePathRefused));
        }
        return value;
    }
};

template <Key K>
using path = paths_in<text<K>>;
template <Key K>
using path_list = paths_in<text_list<K>>;

// The `input` of `create_project_structure`.
struct project_input {
    static constexpr std::string_view key = "input";
    static constexpr bool optional = false;
    using type = records::ProjectInput;
    static json::Result<type> read(const Invocation& call) { return records::read_project_input_arg(call.payload); }
};

// The `settings` of `save_studio_settings`.
struct studio_settings {
    static constexpr std::string_view key = "settings";
    static constexpr bool optional = false;
    using type = records::StudioSettings;
    static json::Result<type> read(const Invocation& call) { return records::read_studio_settings_arg(call.payload); }
};

// The `input` of `create_teaser_structure`.
struct teaser_input {
    static constexpr std::string_view key = "input";
    static constexpr bool optional = false;
    using type = records::TeaserInput;
    static json::Result<type> read(const Invocation& call) { return records::read_teaser_input(call.payload); }
};

// The application as a whole (the calling window's handle): never refused.
struct app {
    using type = CommandContext;
    static json::Result<type> read(const Invocation& call) { return call.context; }
};

namespace detail {
template <class T>
json::Result<T> managed_value(const Invocation& call, std::string_view key) {
    const T* found = call.context.managed ? call.context.managed->find<T>() : nullptr;
    if (found == nullptr) {
        return std::unexpected(state_not_managed_message(key, call.command));
    }
    return *found;
}
}  // namespace detail

// `AppState`, the catalogue behind its lock.
struct state {
    using type = commands::AppState;
    static json::Result<type> read(const Invocation& call) { return detail::managed_value<type>(call, "state"); }
};

// The update slot.
struct pending {
    using type = PendingUpdate;
    static json::Result<type> read(const Invocation& call) { return detail::managed_value<type>(call, "pending"); }
};

// The catalogue state with the event bus, for the commands that start background work. Refused
// as `state` is.
struct context {
    using type = commands::AppContext;
    static json::Result<type> read(const Invocation& call) {
        auto state = ZV_TRY(detail::managed_value<commands::AppState>(call, "state"));
        return commands::AppContext{std::move(state), *call.context.events};
    }
};

// The data folder that setup pinned, or nothing before setup took it: never refused, so that the
// body decides when its absence matters.
struct data_folder {
    using type = std::optional<std::filesystem::path>;
    static json::Result<type> read(const Invocation& call) {
        const InstanceLock* lock = call.context.managed ? call.context.managed->find<InstanceLock>() : nullptr;
        if (lock == nullptr) {
            return type{};
        }
        return type{lock->directories.path()};
    }
};

}  // namespace arg

// The argument kinds of the long commands: each reads one key of the operation's arguments object,
// failing with "Paramètre {key} invalide : {why}".
namespace long_arg {

template <class T, json::Result<T> (*Read)(const json::Value&, std::string_view), Key K, bool Optional = false>
struct kind {
    static constexpr std::string_view key = K.view();
    static constexpr bool optional = Optional;
    using type = T;
    static json::Result<type> read(const json::Value& arguments) { return Read(arguments, key); }
};

template <Key K>
using text = kind<std::string, &records::read_text_arg, K>;
template <Key K>
using text_list = kind<std::vector<std::string>, &records::read_text_list_arg, K>;
template <Key K>
using flag = kind<bool, &records::read_flag_arg, K>;
template <Key K>
using brand_profile = kind<records::BrandProfile, &records::read_brand_profile_arg, K>;
// Absent or null: no requirements.
template <Key K>
using photo_requirements =
    kind<std::optional<records::PhotoRequirements>, &records::read_photo_requirements_arg, K, true>;
template <Key K>
using album_chapters = kind<std::vector<records::AlbumChapter>, &records::read_album_chapters_arg, K>;
template <Key K>
using video_markers = kind<std::vector<records::VideoMarker>, &records::read_video_markers_arg, K>;

// An argument that names files or folders, refused as arg::paths_in refuses it; the operation then
// ends in error before its body runs.
template <class Kind>
struct paths_in : Kind {
    static json::Result<typename Kind::type> read(const json::Value& arguments) {
        auto value = ZV_TRY(Kind::read(arguments));
        if (app::detail::has_zero_byte_path(value)) {
            return std::unexpected(json::detail::long_arg_error(Kind::key, platform::kZeroBytePathRefused));
        }
        return value;
    }
};

template <Key K>
using path = paths_in<text<K>>;
template <Key K>
using path_list = paths_in<text_list<K>>;

}  // namespace long_arg

using json::JsonText;

// The body of a command that this build does not carry yet.
struct Unavailable {};
inline constexpr Unavailable kUnavailable{};

namespace detail {

template <class T>
inline constexpr bool kIsTextExpected = false;
template <class T>
inline constexpr bool kIsTextExpected<std::expected<T, std::string>> = true;

// A result's JSON text: the record's own writer where it has one.
template <class T>
std::string result_json(const T& value) {
    return json::write_record(value);
}
inline std::string result_json(const JsonText& written) { return written.text; }
inline std::string result_json(const records::MediaRatings& ratings) {
    return records::serialize_media_ratings(ratings);
}
inline std::string result_json(const records::StudioSettings& settings) {
    return records::serialize_studio_settings(settings);
}

template <class T>
CommandReply written(const T& value) {
    try {
        return result_json(value);
    } catch (const std::exception& error) {
        return std::unexpected("JSON error: " + std::string(error.what()));
    }
}

// A body gives a value, or std::expected of a value (or of nothing: JSON null) and its error text,
// which is passed on unchanged.
template <class Outcome>
CommandReply reply_from(Outcome&& outcome) {
    using Plain = std::remove_cvref_t<Outcome>;
    if constexpr (kIsTextExpected<Plain>) {
        if (!outcome) {
            return std::unexpected(std::move(outcome.error()));
        }
        if constexpr (std::is_void_v<typename Plain::value_type>) {
            return std::string("null");
        } else {
            return written(*outcome);
        }
    } else {
        return written(outcome);
    }
}

// A long command's record as its operation stores it: the same JSON value that the front end reads
// back from the operation's summary, and on which the operation's final status is judged.
template <class Record>
db::OperationOutcome operation_outcome(std::expected<Record, std::string>&& outcome) {
    // Read in place: the record is only written out, never moved.
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    try {
        return json::to_value(*outcome);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

// Reads every argument in order from the call (or the arguments object) that the kinds read; the
// first refusal ends the reading.
template <class... Args, class Source>
json::Result<std::tuple<typename Args::type...>> read_arguments(const Source& call) {
    std::tuple<std::optional<typename Args::type>...> read;
    std::optional<std::string> refusal;
    auto read_one = [&]<std::size_t I>() {
        if (refusal) {
            return;
        }
        using Kind = std::tuple_element_t<I, std::tuple<Args...>>;
        auto value = Kind::read(call);
        if (!value) {
            refusal = std::move(value.error());
        } else {
            std::get<I>(read).emplace(std::move(*value));
        }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>) { (read_one.template operator()<I>(), ...); }
    (std::index_sequence_for<Args...>{});
    if (refusal) {
        return std::unexpected(std::move(*refusal));
    }
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::tuple<typename Args::type...>(std::move(*std::get<I>(read))...);
    }
    (std::index_sequence_for<Args...>{});
}

}  // namespace detail

// Carries out one command and gives its reply. A body that throws answers the call with an error,
// and the process goes on.
template <auto Body, class... Args>
CommandReply run_command(const Invocation& call) {
    try {
        [[maybe_unused]] auto values = ZV_TRY(detail::read_arguments<Args...>(call));
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Body)>, Unavailable>) {
            return std::unexpected(unavailable_message(call.command));
        } else {
            return detail::reply_from(std::apply(Body, std::move(values)));
        }
    } catch (const std::exception& error) {
        return std::unexpected(body_failed_message(call.command, error.what()));
    } catch (...) {
        return std::unexpected(body_failed_message(call.command, {}));
    }
}

// Runs one long command within its operation: reads its arguments in order, then calls its body
// with them after the call, and turns the record it gives into the operation's outcome. A reader
// or a writer that throws gives its text as the outcome; a body that throws is left to fail its
// runner, which the operation reports as an internal error.
template <auto Body, class... Args>
db::OperationOutcome run_long(commands::LongCommandCall& call, const json::Value& arguments) {
    json::Result<std::tuple<typename Args::type...>> values;
    try {
        values = detail::read_arguments<Args...>(arguments);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    if (!values) {
        return std::unexpected(std::move(values.error()));
    }
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Body)>, Unavailable>) {
        return std::unexpected(commands::long_command_unavailable_message(call.context().command));
    } else {
        return detail::operation_outcome(
            std::apply([&](auto&&... read) { return Body(call, std::move(read)...); }, std::move(*values)));
    }
}

}  // namespace zv::app

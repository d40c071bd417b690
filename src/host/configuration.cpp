/*
 * Turns the two JSON texts embedded at build time, the configuration and the permissions, into one
 * checked `Configuration`, failing with a text that names the first member that is missing or
 * wrong. Small readers check one member, a text, a pixel size or a list of texts; section readers
 * build on them for the window, the policy, the updater and the grants. The grants are read last
 * because each one must name the window label already read. `build_configuration_on_large_stack`
 * runs the whole build on a dedicated thread and ends start-up when it cannot.
 */
#include "host/configuration.hpp"
#include "text/failure.hpp"
#include "text/fill.hpp"

#include "host/embedded_texts.hpp"
#include "host/fatal.hpp"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>

#include <nlohmann/json.hpp>

namespace zv::host {

using text::fill;
namespace {

using nlohmann::json;
using Error = std::unexpected<std::string>;

// 8 MiB for the configuration thread, the figure the fatal message and the header repeat.
constexpr std::size_t kConfigurationStackBytes = 8U * 1024U * 1024U;
constexpr std::size_t kUpdateKeyLength = 152;
constexpr std::string_view kUpdateManifestPath = "/updates/latest.json";

// Fails when `object` is not an object or lacks `key`; on success it points into `object`, so the
// result is only valid while `object` lives.
std::expected<const json*, std::string> member(const json& object, std::string_view path, std::string_view key) {
    if (!object.is_object()) {
        return Error(fill("`{}` must be an object", {path}));
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return Error(fill("`{}.{}` is missing", {path, key}));
    }
    return &*found;
}

std::expected<std::string, std::string> text_member(const json& object, std::string_view path, std::string_view key) {
    auto value = ZV_TRY(member(object, path, key));
    if (!value->is_string()) {
        return Error(fill("`{}.{}` must be a text", {path, key}));
    }
    return value->get<std::string>();
}

std::expected<int, std::string> size_member(const json& object, std::string_view path, std::string_view key) {
    auto value = ZV_TRY(member(object, path, key));
    // Only unsigned integers from 1 to 100000 pass: 0, 100001, -5 or 1.5 are refused, and every
    // accepted value fits in an int.
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() == 0 || value->get<std::uint64_t>() > 100000) {
        return Error(fill("`{}.{}` must be a size in pixels", {path, key}));
    }
    return static_cast<int>(value->get<std::uint64_t>());
}

// Refuses anything that is not an array and any element that is not a non-empty string, so []
// passes as an empty list but [""] fails.
std::expected<std::vector<std::string>, std::string> texts(const json& array, std::string_view path) {
    if (!array.is_array()) {
        return Error(fill("`{}` must be a list of texts", {path}));
    }
    std::vector<std::string> result;
    for (const auto& element : array) {
        if (!element.is_string() || element.get_ref<const std::string&>().empty()) {
            return Error(fill("`{}` must be a list of texts", {path}));
        }
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::expected<WindowSettings, std::string> read_window(const json& root) {
    auto window = ZV_TRY(member(root, "configuration", "window"));
    const json& w = *window;
    WindowSettings settings;
    auto label = ZV_TRY(text_member(w, "window", "label"));
    auto title = ZV_TRY(text_member(w, "window", "title"));
    const int width = ZV_TRY(size_member(w, "window", "width"));
    const int height = ZV_TRY(size_member(w, "window", "height"));
    const int min_width = ZV_TRY(size_member(w, "window", "minWidth"));
    const int min_height = ZV_TRY(size_member(w, "window", "minHeight"));
    // The label's emptiness is checked only after every member has been read, so a missing member
    // is reported first.
    if (label.empty()) {
        return Error("`window.label` must not be empty");
    }
    // For example width 800 with minWidth 900 is refused; equal sizes are allowed.
    if (min_width > width || min_height > height) {
        return Error("`window` is smaller than its smallest size");
    }
    settings.label = std::move(label);
    settings.title = std::move(title);
    settings.width = width;
    settings.height = height;
    settings.min_width = min_width;
    settings.min_height = min_height;
    return settings;
}

std::expected<std::vector<PolicyDirective>, std::string> read_policy(const json& root) {
    auto policy = ZV_TRY(member(root, "configuration", "contentSecurityPolicy"));
    // An empty policy is refused as well as a value that is not a list.
    if (!policy->is_array() || policy->empty()) {
        return Error("`contentSecurityPolicy` must be a list of directives");
    }
    std::vector<PolicyDirective> directives;
    for (const auto& entry : *policy) {
        auto words = ZV_TRY(texts(entry, "contentSecurityPolicy"));
        if (words.size() < 2) {
            return Error("each directive of `contentSecurityPolicy` needs a name and sources");
        }
        // The first word is the directive's name, the rest its sources in order: ["img-src",
        // "'self'", "data:"] gives img-src with two sources, while ["img-src"] alone is refused
        // above.
        PolicyDirective directive{words.front(), {words.begin() + 1, words.end()}};
        directives.push_back(std::move(directive));
    }
    return directives;
}

bool is_base64_text(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=';
    });
}

// The install mode only has to be a text; `ca_file` is left empty, so update certificates chain to
// the system's own authorities.
std::expected<UpdaterSettings, std::string> read_updater(const json& root) {
    auto updater = ZV_TRY(member(root, "configuration", "updater"));
    const json& u = *updater;
    auto endpoints_value = ZV_TRY(member(u, "updater", "endpoints"));
    auto endpoints = ZV_TRY(texts(*endpoints_value, "updater.endpoints"));
    // Exactly one endpoint is accepted, and it must use https and end with the manifest path.
    if (endpoints.size() != 1 || !endpoints.front().starts_with("https://") ||
        !endpoints.front().ends_with(kUpdateManifestPath)) {
        return Error("`updater.endpoints` must hold one HTTPS address ending \"/updates/latest.json\"");
    }
    auto key = ZV_TRY(text_member(u, "updater", "pubkey"));
    // The key must have exactly `kUpdateKeyLength` characters, each of them a base64 letter,
    // digit, '+', '/' or '='.
    if (key.size() != kUpdateKeyLength || !is_base64_text(key)) {
        return Error("`updater.pubkey` must be the base64 text of a minisign public key");
    }
    auto mode = ZV_TRY(text_member(u, "updater", "installMode"));
    return UpdaterSettings{std::move(endpoints), std::move(key), std::move(mode), {}};
}

std::expected<std::vector<PermissionGrant>, std::string> read_permissions(const json& root,
                                                                          std::string_view window_label) {
    auto grants = ZV_TRY(member(root, "permissions", "grants"));
    if (!grants->is_array()) {
        return Error("`grants` must be a list");
    }
    std::vector<PermissionGrant> result;
    for (const auto& grant : *grants) {
        auto window = ZV_TRY(text_member(grant, "grants", "window"));
        // The configuration has one window, so a grant for any other label makes the whole
        // permissions text fail rather than being skipped.
        if (window != window_label) {
            return Error(fill("a grant names the unknown window \"{}\"", {window}));
        }
        auto allow_value = ZV_TRY(member(grant, "grants", "allow"));
        auto allowed = ZV_TRY(texts(*allow_value, "grants.allow"));
        result.push_back(PermissionGrant{std::move(window), std::move(allowed)});
    }
    return result;
}

std::expected<json, std::string> parse_json(std::string_view text, std::string_view what) {
    // With exceptions turned off the library returns a discarded value instead of throwing on bad
    // JSON.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return Error(fill("{} is not valid JSON", {what}));
    }
    return value;
}

}  // namespace

// `command` is the service name without its "host:" prefix, as `CommandEntry` passes it; both the
// label and the name must match exactly in one grant.
bool Configuration::allows(std::string_view window_label, std::string_view command) const {
    return std::ranges::any_of(permissions, [&](const PermissionGrant& grant) {
        return grant.window_label == window_label && std::ranges::find(grant.allowed, command) != grant.allowed.end();
    });
}

std::expected<Configuration, std::string> parse_configuration(std::string_view configuration_json,
                                                              std::string_view permissions_json) {
    auto root = ZV_TRY(parse_json(configuration_json, "the configuration"));
    auto permission_root = ZV_TRY(parse_json(permissions_json, "the permissions"));
    Configuration configuration;
    // Each pointer targets a member of `configuration`, so one loop reads the three top-level
    // texts in place.
    for (auto [key, target] :
         {std::pair{"productName", &configuration.product_name}, std::pair{"version", &configuration.version_text},
          std::pair{"identifier", &configuration.identifier}}) {
        auto value = ZV_TRY(text_member(root, "configuration", key));
        *target = std::move(value);
    }
    auto version = parse_semantic_version(configuration.version_text);
    if (!version) {
        return Error(fill("version \"{}\" is not a semantic version", {configuration.version_text}));
    }
    configuration.version = std::move(*version);
    // The identifier becomes a folder name, so it must be non-empty and hold no '/'.
    if (configuration.identifier.empty() || configuration.identifier.find('/') != std::string::npos) {
        return Error("`identifier` must name a folder");
    }
    auto package = ZV_TRY(member(root, "configuration", "package"));
    for (auto [key, target] :
         {std::pair{"name", &configuration.package_name}, std::pair{"description", &configuration.package_description},
          std::pair{"authors", &configuration.package_authors}}) {
        auto value = ZV_TRY(text_member(*package, "package", key));
        *target = std::move(value);
    }
    auto window = ZV_TRY(read_window(root));
    configuration.window = std::move(window);
    auto policy = ZV_TRY(read_policy(root));
    configuration.content_security_policy = std::move(policy);
    auto updater = ZV_TRY(read_updater(root));
    configuration.updater = std::move(updater);
    // Grants are checked against the label just read from the window section.
    auto permissions = ZV_TRY(read_permissions(permission_root, configuration.window.label));
    configuration.permissions = std::move(permissions);
    return configuration;
}

std::expected<Configuration, std::string> build_embedded_configuration() {
    return parse_configuration(generated::kConfigurationJson, generated::kPermissionsJson);
}

namespace {

struct ConfigurationJob {
    // The worker always overwrites this, so this value is never the result of a thread that has
    // run.
    std::expected<Configuration, std::string> result = std::unexpected(std::string("not built"));
};

// The thread entry catches everything, since an exception escaping it would end the process
// without a readable error.
void* build_on_thread(void* data) noexcept {
    auto& job = *static_cast<ConfigurationJob*>(data);
    try {
        job.result = build_embedded_configuration();
    } catch (const std::exception& error) {
        job.result = std::unexpected(std::string(error.what()));
    } catch (...) {
        job.result = std::unexpected(std::string("unknown failure"));
    }
    return nullptr;
}

}  // namespace

Configuration build_configuration_on_large_stack() {
    ConfigurationJob job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // pthread functions return their error number instead of setting errno, hence
    // `strerror(status)` below; a failed stack-size setting skips creating the thread and takes
    // the same fatal path.
    int status = pthread_attr_setstacksize(&attributes, kConfigurationStackBytes);
    pthread_t thread{};
    if (status == 0) {
        status = pthread_create(&thread, &attributes, build_on_thread, &job);
    }
    pthread_attr_destroy(&attributes);
    if (status != 0) {
        fatal_start_error(fill("unable to create thread with 8MiB stack: {} (os error {})",
                               {std::strerror(status), std::to_string(status)}));
    }
    pthread_setname_np(thread, "zv-config");
    // Joining before reading `job` ensures the worker has finished writing its result, which lives
    // on this function's stack.
    pthread_join(thread, nullptr);
    if (!job.result) {
        fatal_start_error(fill("the generated configuration failed during creation: {}", {job.result.error()}));
    }
    return std::move(*job.result);
}

}  // namespace zv::host

#pragma once

#include "text/semantic_version.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The configuration built into the program: identity, the one window, the content-security
// policy, the page permissions for the host's own services, and the update settings. It is read
// from texts embedded at build time (config/), never from a file, the environment or the command
// line, and it does not change while the program runs.
namespace zv::host {

using text::parse_semantic_version;
using text::SemanticVersion;

struct WindowSettings {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

// One directive of the policy and its sources, in the order they are written. The source
// "{host-origin}" stands for the origin under which a host serves the page.
struct PolicyDirective {
    std::string name;
    std::vector<std::string> sources;
};

// The host services a window's embedded pages may call; a page loaded from anywhere else gets
// none of them.
struct PermissionGrant {
    std::string window_label;
    std::vector<std::string> allowed;
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string public_key;  // base64 of a minisign public-key file
    std::string install_mode;
    // Certificate authorities that the update server's certificate must chain to; empty for the
    // system's own. Only the test host sets it, for a server whose certificate a test made.
    std::string ca_file;
};

struct Configuration {
    std::string product_name;
    std::string version_text;
    SemanticVersion version;
    std::string identifier;
    std::string package_name;
    std::string package_description;
    std::string package_authors;
    WindowSettings window;
    std::vector<PolicyDirective> content_security_policy;
    std::vector<PermissionGrant> permissions;
    UpdaterSettings updater;

    // True when the window's embedded pages may call the host service `command`.
    bool allows(std::string_view window_label, std::string_view command) const;
};

// Reads the configuration from its two JSON texts; the error names what did not parse.
std::expected<Configuration, std::string> parse_configuration(std::string_view configuration_json,
                                                              std::string_view permissions_json);

// The configuration embedded in this program.
std::expected<Configuration, std::string> build_embedded_configuration();

// Builds the embedded configuration on a dedicated thread with an 8 MiB stack and waits for it.
// Start-up cannot go on without it: a thread that cannot be made, or a configuration that does
// not parse, ends the process with exit code 101 and one line on the error stream.
Configuration build_configuration_on_large_stack();

}  // namespace zv::host

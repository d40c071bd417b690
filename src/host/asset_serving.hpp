#pragma once

#include "host/asset_table.hpp"
#include "host/configuration.hpp"
#include "json/escapes.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::host {

struct AssetResponse {
    std::string path;  // the asset that answers
    std::string body;
    std::string_view content_type;
    // Set on pages: the policy under which the page runs.
    std::optional<std::string> content_security_policy;
};

// The asset that answers a request path: the percent-decoded path without its final "/" (empty
// means "/index.html"), else that path with ".html", else with "/index.html", else "/index.html"
// itself, so that every route of the front end, reloaded, shows the page.
const EmbeddedAsset* resolve_asset(const EmbeddedAssetTable& table, std::string_view request_path);

// Request paths are decoded as any other percent-encoded text.
using json::percent_decode;

std::string_view content_type_for(std::string_view path) noexcept;

// The page's policy: the configured directives with the host's own origin in place of
// "{host-origin}", and the script bundle's hash (and the page's inline hashes) added to
// "script-src".
std::string content_security_policy(const std::vector<PolicyDirective>& directives, std::string_view host_origin,
                                    std::span<const std::string_view> script_hashes);

// Serves the embedded front end under one origin, the same way in both hosts.
class AssetServer {
public:
    AssetServer(const EmbeddedAssetTable& table, const Configuration& configuration, std::string host_origin);

    std::expected<AssetResponse, std::string> serve(std::string_view request_path) const;
    const std::string& host_origin() const noexcept { return host_origin_; }

private:
    const EmbeddedAssetTable& table_;
    const Configuration& configuration_;
    std::string host_origin_;
};

}  // namespace zv::host

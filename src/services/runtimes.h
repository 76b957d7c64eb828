#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "services/service_host.h"

namespace zuvi::services {

namespace fs = std::filesystem;

// The runtimes installed in the resource folder (each none when missing):
// node-runtime/current, bun-runtime/bun (only when bun-runtime/zuvi-bun-runtime.json gives its
// exact size as "exeSize"), git-bash/current/bin/bash, engine-assets/current.
std::optional<fs::path> node_runtime_current_dir(const ServiceHost& host);
std::optional<fs::path> installed_bun_runtime(const ServiceHost& host);
std::optional<fs::path> installed_git_bash(const ServiceHost& host);
std::optional<fs::path> installed_engine_assets_dir(const ServiceHost& host);

// The files a node runtime must hold, in this order.
inline constexpr std::string_view kNodeRuntimeEntries[] = {
    "node", "npm", "npx", "node_modules/npm/bin/npm-cli.js", "node_modules/npm/bin/npx-cli.js"};

// The text of <folder>/zuvi-runtime.json; blank is an error.
framework::Result<std::string> read_runtime_manifest(const fs::path& folder);
// Same manifest text and every entry a non-empty plain file of the installed size.
framework::Result<void> verify_runtime_copy(const fs::path& folder, const std::string& expected_manifest,
                                            const fs::path& installed);
framework::Result<void> copy_runtime_tree(const fs::path& from, const fs::path& to);

// 64-bit SipHash-1-3 with a zero key.
std::uint64_t siphash13_zero_key(std::string_view bytes);

// The daemon's verified copy of the installed node runtime: <target_root>/bundled-<fingerprint>,
// built in a staging folder and renamed into place; an existing copy that no longer verifies
// is rebuilt the same way and swapped in.
framework::Result<fs::path> prepare_node_runtime(const fs::path& installed, const fs::path& target_root);

}  // namespace zuvi::services

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"
#include "framework/task_runtime.h"
#include "state/update_state.h"
#include "update/http_stream.h"
#include "update/minisign.h"
#include "framework/semver.h"

namespace zuvi::update {

using framework::SemVer;

// The largest package the shell accepts (it is streamed to a file, never held in memory).
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;
// The largest release description the check reads.
inline constexpr std::size_t kMaxReleaseFeedBytes = 1 << 20;

// What the updater is built from (the built-in configuration).
struct UpdaterConfig {
  // URL templates; {{current_version}}, {{target}} and {{arch}} are filled in, also where the
  // braces appear percent-encoded. Tried in order until one answers.
  std::vector<std::string> endpoints;
  std::string pubkey;           // minisign public key (base64 of the key file, or its text)
  std::string current_version;  // the running version offered to the endpoint and compared with
  std::string target = "linux";
  std::string arch = "x86_64";
  HttpRequestSettings request;  // extra headers, time-out and proxy of every update request
  std::uint64_t max_package_bytes = kMaxPackageBytes;
  // Where a package is downloaded to (and kept until it is installed or replaced); empty: the
  // system's temporary folder.
  std::filesystem::path download_dir;
};

// The release feed is a JSON document:
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-01-02T03:04:05Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 minisig>"}}}
// "notes" and "pub_date" are optional. An answer of 204 No Content means "no newer release".
framework::Result<state::UpdateRelease> parse_release_feed(std::string_view body, std::string_view platform_key,
                                                           std::string_view current_version);

// Fills the endpoint template's placeholders with percent-encoded values.
std::string fill_endpoint_template(std::string_view url_template, std::string_view current_version,
                                   std::string_view target, std::string_view arch);

// "2026-01-02T03:04:05+08:00" -> "2026-01-02 03:04:05 +08:00"; none for text that is not RFC 3339.
std::optional<std::string> render_release_date(std::string_view rfc3339);

class Updater {
public:
  // Fails with the reason when the public key, the endpoints or the running version are unusable.
  static framework::Result<Updater> create(UpdaterConfig config);

  // Asks the endpoints for the newest release: none when it is not newer than the running one.
  framework::Task<framework::Result<std::optional<state::UpdateRelease>>> check(
      framework::TaskRuntime& runtime) const;

  // Starts checking a package, fed piece by piece as it downloads, against the release's
  // signature with the configured key.
  framework::Result<MinisignVerifier> start_verification(const state::UpdateRelease& release) const;

  // The settings of the package request: the configured ones plus a default Accept header.
  HttpRequestSettings download_settings() const;

  const UpdaterConfig& config() const { return config_; }
  std::string platform_key() const { return config_.target + "-" + config_.arch; }

private:
  Updater(UpdaterConfig config, MinisignPublicKey key) : config_(std::move(config)), key_(key) {}
  UpdaterConfig config_;
  MinisignPublicKey key_;
};

// The feed that names the version is not signed; the signature's trusted comment is. A package
// is accepted only when that comment carries the feed's version, so an older signed package
// offered under a newer version (a replay or a downgrade) is refused. The comment holds
// "key:value" fields separated by tabs or spaces (minisign writes "timestamp:…<tab>file:…"):
// a "version:" field must equal the feed's version; without one, the "file:" name must contain
// the version as a whole (not as the start of a longer or pre-release version).
framework::Result<void> check_signed_version(std::string_view trusted_comment, std::string_view version);

// The User-Agent of every update request.
std::string updater_user_agent();

}  // namespace zuvi::update

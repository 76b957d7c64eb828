/*
 * Finds a newer release and prepares its download and verification. `Updater::create` validates
 * the configuration once; `check` then asks the endpoints in order and hands the first complete
 * successful answer to `parse_release_feed`, which yields a release for one platform or an error.
 * An endpoint that cannot be reached, answers with an unsuccessful status or breaks off is
 * followed by the next, whereas a complete answer settles the check even when it cannot be parsed.
 * Separate steps start the signature verification and tie the signature's comment to the offered
 * version.
 */
#include "update/updater.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "framework/ascii_text.h"

namespace zuvi::update {

using framework::Error;
using framework::fail;

namespace {

constexpr std::string_view kUpdaterName = "zuvi-updater";
constexpr std::string_view kUpdaterVersion = "1.0";

// Keeps the characters that URLs leave unreserved and writes other bytes as two upper-case hex
// digits: "1.2.0+5" becomes "1.2.0%2B5". The cast matters because `std::isalnum` is undefined for
// negative values other than EOF.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

// Replaces every occurrence of `needle`, comparing ASCII letters case-insensitively (percent
// escapes may use either case).
std::string replace_all_icase(std::string text, std::string_view needle, std::string_view value) {
  const std::string wanted = framework::ascii_lower(needle);
  std::size_t from = 0;
  while (true) {
    // Lowering ASCII letters keeps the length, so a position found in the lowered copy is also
    // right for `text`.
    const auto at = framework::ascii_lower(text).find(wanted, from);
    if (at == std::string::npos) return text;
    text.replace(at, needle.size(), value);
    // Continuing behind the inserted value keeps a value that contains the needle from being
    // replaced again without end.
    from = at + value.size();
  }
}

bool is_http_url(std::string_view url) {
  // Eight characters cover the longer of the two prefixes, and `substr` simply returns less for a
  // shorter url.
  const std::string lower = framework::ascii_lower(url.substr(0, 8));
  return lower.starts_with("https://") || lower.starts_with("http://");
}

bool digits(std::string_view text, std::size_t from, std::size_t count) {
  // Text that ends early gives false here instead of an out-of-range read, which lets the date
  // check probe fixed positions.
  if (text.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A missing key and an explicit null both give nothing, but any other non-string value throws.
// Callers therefore need a try block, as `parse_release_feed` has.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(fmt::format("\"{}\" is not a string", key));
  return it->get<std::string>();
}

// The configured request settings, our User-Agent, and `accept` unless an Accept header is set.
HttpRequestSettings request_settings(const UpdaterConfig& config, std::string_view accept) {
  // A copy, so the header added below does not pile up in the configuration that checks and
  // downloads share.
  HttpRequestSettings settings = config.request;
  settings.user_agent = fmt::format("{}/{}", kUpdaterName, kUpdaterVersion);
  const bool has_accept = std::any_of(settings.headers.begin(), settings.headers.end(), [](const auto& header) {
    return framework::ascii_iequals(header.first, "accept");
  });
  if (!has_accept) settings.headers.emplace_back("Accept", std::string(accept));
  return settings;
}

}  // namespace

std::string updater_user_agent() { return fmt::format("{}/{}", kUpdaterName, kUpdaterVersion); }

// A path such as "/{{target}}/{{arch}}/{{current_version}}" becomes "/linux/x86_64/1.2.0". Unknown
// placeholders stay as they are.
std::string fill_endpoint_template(std::string_view url_template, std::string_view current_version,
                                   std::string_view target, std::string_view arch) {
  std::string url(url_template);
  const std::pair<std::string_view, std::string> fills[] = {
      {"current_version", percent_encode(current_version)},
      {"target", percent_encode(target)},
      {"arch", percent_encode(arch)},
  };
  for (const auto& [name, value] : fills) {
    // A doubled brace prints one brace in a format string, so this pattern yields "{{target}}" for
    // the name "target". The next line handles templates whose braces are already percent-escaped.
    url = replace_all_icase(std::move(url), fmt::format("{{{{{}}}}}", name), value);
    url = replace_all_icase(std::move(url), fmt::format("%7B%7B{}%7D%7D", name), value);
  }
  return url;
}

// Turns "2024-05-01T10:20:30.5Z" into "2024-05-01 10:20:30.5 +00:00", or gives nothing when the
// layout differs. The shortest accepted text has 19 characters of date and time plus a "Z", hence
// the minimum of 20.
std::optional<std::string> render_release_date(std::string_view text) {
  // YYYY-MM-DD[T ]HH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  if (text.size() < 20 || !digits(text, 0, 4) || text[4] != '-' || !digits(text, 5, 2) || text[7] != '-' ||
      !digits(text, 8, 2) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2) ||
      text[13] != ':' || !digits(text, 14, 2) || text[16] != ':' || !digits(text, 17, 2)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::string time(text.substr(11, 8));
  if (at < text.size() && text[at] == '.') {
    const auto start = at;
    ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // The digit loop did not move, so the dot has no fraction behind it.
    if (at == start + 1) return std::nullopt;
    time += text.substr(start, at - start);
  }
  // The rest must be the zone and nothing more; the whole-text comparison and the size of 6 reject
  // trailing characters.
  const auto zone = text.substr(at);
  std::string offset;
  if (zone == "Z" || zone == "z") {
    offset = "+00:00";
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' &&
             digits(zone, 4, 2)) {
    offset = std::string(zone);
  } else {
    return std::nullopt;
  }
  return fmt::format("{} {} {}", text.substr(0, 10), time, offset);
}

framework::Result<state::UpdateRelease> parse_release_feed(std::string_view body, std::string_view platform_key,
                                                           std::string_view current_version) {
  // Both the JSON parser and `optional_text` report bad input by throwing; the handler turns that
  // into an ordinary error result.
  try {
    const auto feed = nlohmann::json::parse(body);
    if (!feed.is_object()) return fail(Error::invalid("release metadata is not a JSON object"));
    state::UpdateRelease release;
    const auto version = optional_text(feed, "version");
    if (!version || !SemVer::parse_release(*version)) return fail(Error::invalid("release metadata has no valid version"));
    release.version = *version;
    release.current_version = std::string(current_version);
    release.notes = optional_text(feed, "notes");
    release.date = optional_text(feed, "pub_date");
    // Rendering serves only as a validity test here; the release keeps the date as the feed wrote
    // it.
    if (release.date && !render_release_date(*release.date)) {
      return fail(Error::invalid("release metadata has an invalid pub_date"));
    }
    const auto platforms = feed.find("platforms");
    if (platforms == feed.end() || !platforms->is_object()) {
      return fail(Error::invalid("release metadata has no platforms"));
    }
    const auto entry = platforms->find(std::string(platform_key));
    if (entry == platforms->end() || !entry->is_object()) {
      // A platform without an entry is reported as not found, unlike the malformed cases around
      // it, so callers can tell the two apart.
      return fail(Error::not_found(fmt::format("the platform {} was not found in the release metadata", platform_key)));
    }
    const auto url = optional_text(*entry, "url");
    const auto signature = optional_text(*entry, "signature");
    if (!url || !is_http_url(*url)) return fail(Error::invalid("release metadata has no valid package url"));
    // A release without a signature is refused here, before its package could be downloaded.
    if (!signature || signature->empty()) return fail(Error::invalid("release metadata has no signature"));
    release.target = std::string(platform_key);
    release.download_url = *url;
    release.signature = *signature;
    return release;
  } catch (const std::exception& e) {
    return fail(Error::invalid(fmt::format("invalid release metadata: {}", e.what())));
  }
}

framework::Result<Updater> Updater::create(UpdaterConfig config) {
  if (config.endpoints.empty()) return fail(Error::invalid("no update endpoint is configured"));
  for (const auto& endpoint : config.endpoints) {
    if (!is_http_url(endpoint)) return fail(Error::invalid(fmt::format("invalid update endpoint: {}", endpoint)));
  }
  // `check` dereferences the parsed running version without a test, so text that does not parse
  // must be stopped here.
  if (!SemVer::parse(config.current_version)) {
    return fail(Error::invalid(fmt::format("invalid running version: {}", config.current_version)));
  }
  auto key = MinisignPublicKey::parse(config.pubkey);
  if (!key) return fail(key.error());
  return Updater(std::move(config), *key);
}

framework::Task<framework::Result<std::optional<state::UpdateRelease>>> Updater::check(
    framework::TaskRuntime& runtime) const {
  const auto settings = request_settings(config_, "application/json");

  const auto current = *SemVer::parse(config_.current_version);
  // Each endpoint that fails replaces this, so the caller finally sees the error of the last one
  // tried.
  Error last_error = Error::unavailable("no update endpoint answered");
  for (const auto& endpoint : config_.endpoints) {
    const auto url = fill_endpoint_template(endpoint, config_.current_version, config_.target, config_.arch);
    auto stream = HttpStream::start(runtime, url, settings);
    const auto head = co_await stream->head();
    if (!head) {
      last_error = Error::io(fmt::format("could not reach the update endpoint: {}", head.error().message));
      continue;
    }
    // No content is a valid answer meaning there is no update, so no further endpoint is asked.
    if (head->status == 204) co_return std::optional<state::UpdateRelease>{};
    if (head->status < 200 || head->status > 299) {
      last_error = Error::io(fmt::format("update endpoint answered with status: {} {}", head->status,
                                         status_reason(head->status)));
      continue;
    }
    std::string body;
    bool failed = false;
    while (true) {
      auto chunk = co_await stream->next_chunk();
      if (!chunk) {
        last_error = Error::io(fmt::format("reading the release metadata failed: {}", chunk.error().message));
        failed = true;
        break;
      }
      // A chunk result has three cases: an error, an empty optional at the end of the body, or
      // bytes.
      if (!*chunk) break;
      body += **chunk;
      // Tested after every chunk, so the body exceeds the limit by less than one further chunk
      // before this endpoint is given up.
      if (body.size() > kMaxReleaseFeedBytes) {
        last_error = Error::invalid("release metadata is too large");
        failed = true;
        break;
      }
    }
    // The read loop can only break out of itself; the flag carries its failure to the endpoint
    // loop.
    if (failed) continue;
    auto release = parse_release_feed(body, platform_key(), config_.current_version);
    if (!release) co_return fail(release.error());
    // The dereference relies on `parse_release_feed` having accepted this same version text. An
    // equal or older release gives the same empty answer as status 204.
    if (*SemVer::parse_release(release->version) > current) co_return std::optional<state::UpdateRelease>(std::move(*release));
    co_return std::optional<state::UpdateRelease>{};
  }
  co_return fail(last_error);
}

framework::Result<MinisignVerifier> Updater::start_verification(const state::UpdateRelease& release) const {
  return MinisignVerifier::start(key_, release.signature);
}

namespace {

// Splits at spaces and tabs and skips empty fields. The views point into `comment`, which must
// outlive them. Without a further blank, `std::min` turns npos into the text's end, so the last
// field is taken and the loop stops.
std::vector<std::string_view> comment_fields(std::string_view comment) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < comment.size()) {
    const std::size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
    if (end > start) fields.push_back(comment.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Whether `name` holds `version` as a whole: "zuvi-desktop-1.2.0-linux.tar.gz" and
// "zuvi_v1.2.0.tar.gz" hold 1.2.0; "zuvi-11.2.0", "zuvi-1.2.0.1" and "zuvi-1.2.0-rc1" do not.
bool name_carries_version(std::string_view name, std::string_view version) {
  static constexpr std::string_view kPreReleaseWords[] = {"alpha", "beta", "rc", "pre", "dev", "nightly", "canary"};
  // A rejected hit does not end the search. In "zuvi-11.2.0_1.2.0.zip" the hit inside "11.2.0"
  // fails because of the digit before it, and the second one, followed by ".zip", succeeds.
  for (std::size_t at = name.find(version); at != std::string_view::npos; at = name.find(version, at + 1)) {
    std::size_t before = at;
    // A "v" directly before the version is skipped and the character before it judged instead:
    // "zuvi_v1.2.0" passes on the underscore, "rev1.2.0" fails on the "e".
    if (before > 0 && (name[before - 1] == 'v' || name[before - 1] == 'V')) --before;
    if (before > 0 && (is_alnum(name[before - 1]) || name[before - 1] == '.')) continue;
    const std::string_view rest = name.substr(at + version.size());
    if (rest.empty() || rest.front() == '_') return true;
    // A dot followed by a digit would lengthen the version, while ".tar.gz" or a closing dot ends
    // it.
    if (rest.front() == '.' && (rest.size() == 1 || !is_digit(rest[1]))) return true;
    if (rest.front() == '-') {
      const std::string_view next = rest.substr(1);
      // A digit after the hyphen may belong to the version, so "1.2.0-3" does not count as 1.2.0.
      if (next.empty() || is_digit(next.front())) continue;
      bool pre_release = false;
      for (auto word : kPreReleaseWords) {
        // Compares beginnings without regard to case, so "RC1" and "beta2" match. A longer word
        // such as "prebuilt" matches too, and the name is then refused.
        if (next.size() >= word.size() &&
            std::equal(word.begin(), word.end(), next.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
          pre_release = true;
        }
      }
      if (!pre_release) return true;
    }
  }
  return false;
}

}  // namespace

// Ties a signature to the version on offer, because a valid signature by itself does not say which
// release the package is.
framework::Result<void> check_signed_version(std::string_view trusted_comment, std::string_view version) {
  const auto wanted = SemVer::parse_release(version);
  if (!wanted) return fail(Error::invalid(fmt::format("invalid release version: {}", version)));
  // Both sides are compared in this normal form, so differences in spelling that the parser
  // accepts do not matter.
  const std::string canonical = wanted->to_string();
  std::optional<std::string_view> signed_version;
  std::optional<std::string_view> signed_file;
  for (const auto field : comment_fields(trusted_comment)) {
    // The offsets 8 and 5 are the lengths of the prefixes. If a field is repeated, the last one
    // counts.
    if (field.starts_with("version:")) signed_version = field.substr(8);
    if (field.starts_with("file:")) signed_file = field.substr(5);
  }
  // A version field decides alone: when it does not match, a fitting file name cannot rescue the
  // package.
  if (signed_version) {
    const auto parsed = SemVer::parse_release(*signed_version);
    if (!parsed || parsed->to_string() != canonical) {
      return fail(Error::denied(fmt::format("the update package is signed for version {}, not for the offered version {}",
                                            *signed_version, version)));
    }
    return {};
  }
  if (signed_file) {
    if (!name_carries_version(*signed_file, canonical)) {
      return fail(Error::denied(fmt::format("the update package is signed as {}, which is not the offered version {}",
                                            *signed_file, version)));
    }
    return {};
  }
  return fail(Error::denied(fmt::format(
      "the update signature names neither a file nor a version, so it cannot vouch for version {}", version)));
}

HttpRequestSettings Updater::download_settings() const {
  // Configured headers go along with the package request too; only the default Accept value
  // differs from the one `check` uses.
  return request_settings(config_, "application/octet-stream");
}

}  // namespace zuvi::update

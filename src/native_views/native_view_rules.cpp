/*
 * Checks the texts and JSON values that describe a native view and turns accepted ones into typed
 * results. The checks keep no state and report a refusal as an error code, `nullopt` or `false`.
 * URLs take the longest path: `check_native_view_url` cleans the text and splits off the scheme,
 * then `parse_http_url` takes http(s) text apart and rebuilds it in one normal form. Bounds need
 * two calls, `read_bounds` for the shape and `bounds_are_valid` for the range.
 */
#include "native_views/native_view_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "framework/ascii_text.h"

namespace zuvi::native_views {

namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What URL parsers drop before parsing: leading and trailing controls and spaces, and every
// tab and line break inside.
std::string clean_input(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : text.substr(begin, end - begin))
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

bool is_forbidden_host_byte(unsigned char c) {
  static constexpr std::string_view forbidden = " #%/:<>?@[\\]^|";
  return c < 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Escapes what may not stand unescaped in a path, query or fragment.
std::string escape_rest(std::string_view rest) {
  std::string out;
  for (unsigned char c : rest) {
    // The percent sign is left alone, so text that is already escaped keeps its meaning: `%20`
    // stays `%20`, while a raw space becomes `%20` and a two-byte UTF-8 letter becomes two
    // escapes, such as `%C3%A9`.
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`')
      out += fmt::format("%{:02X}", c);
    else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

std::expected<ParsedUrl, std::string> parse_http_url(const std::string& scheme, std::string_view after_colon) {
  std::size_t pos = 0;
  while (pos < after_colon.size() && (after_colon[pos] == '/' || after_colon[pos] == '\\')) ++pos;
  std::string_view rest = after_colon.substr(pos);
  const std::size_t authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view tail = rest.substr(authority_end);

  bool has_credentials = false;
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    has_credentials = authority.substr(0, at).find_first_not_of(':') != std::string_view::npos;
    authority = authority.substr(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  // An IPv6 host holds colons itself, so its port is looked for after the closing bracket:
  // `[::1]:8080` splits into `[::1]` and `8080`, whereas cutting at the first colon would leave
  // just `[`.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected("invalid_url");
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::unexpected("invalid_url");
      port = after.substr(1);
    }
    for (unsigned char c : host.substr(1, host.size() - 2))
      if (!(std::isxdigit(c) || c == ':' || c == '.')) return std::unexpected("invalid_url");
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::unexpected("invalid_url");
  if (host.front() != '[')
    for (unsigned char c : host)
      if (is_forbidden_host_byte(c)) return std::unexpected("invalid_url");

  std::string port_text;
  if (!port.empty()) {
    const auto number = port.find_first_not_of("0123456789") == std::string_view::npos ? framework::parse_port(port)
                                                                                      : std::nullopt;
    if (!number) return std::unexpected("invalid_url");
    const int default_port = scheme == "http" ? 80 : 443;
    if (*number != default_port) port_text = fmt::format(":{}", *number);
  }
  // Tested after host and port, so a malformed address with credentials reports invalid_url, not
  // unsupported_url.
  if (has_credentials) return std::unexpected("unsupported_url");

  const std::string host_text = framework::ascii_lower(host);
  std::string path;
  if (tail.empty() || tail.front() == '?' || tail.front() == '#') path = "/";
  std::string rest_text(tail);
  // Backslashes in the path count as slashes for http(s); the query and fragment keep theirs.
  const std::size_t path_end = std::min(rest_text.find_first_of("?#"), rest_text.size());
  std::replace(rest_text.begin(), rest_text.begin() + static_cast<std::ptrdiff_t>(path_end), '\\', '/');
  return ParsedUrl{scheme, fmt::format("{}://{}{}{}{}", scheme, host_text, port_text, path, escape_rest(rest_text))};
}

}  // namespace

bool is_valid_client(std::string_view client) {
  if (client.empty() || client.size() > 96) return false;
  return std::all_of(client.begin(), client.end(), [](unsigned char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; });
}

bool is_valid_app_id(std::string_view app_id) {
  if (app_id.empty() || app_id.size() > 128 || !is_ascii_alnum(static_cast<unsigned char>(app_id.front()))) return false;
  return std::all_of(app_id.begin(), app_id.end(),
                     [](unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

bool is_valid_partition(std::string_view partition) {
  return partition.size() == 32 &&
         std::all_of(partition.begin(), partition.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// `localhost:3000` has a well-formed scheme, `localhost`, and so ends as unsupported_url, whereas
// `example.com/a:b` has a slash before the colon and ends as invalid_url.
std::expected<ParsedUrl, std::string> check_native_view_url(std::string_view text) {
  const std::string input = clean_input(text);
  const auto colon = input.find(':');
  if (colon == std::string::npos || colon == 0 || !is_ascii_alpha(static_cast<unsigned char>(input[0])))
    return std::unexpected("invalid_url");
  const std::string scheme = framework::ascii_lower(std::string_view(input).substr(0, colon));
  for (char c : scheme) {
    if (!is_ascii_alnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return std::unexpected("invalid_url");
  }
  if (scheme == "http" || scheme == "https") return parse_http_url(scheme, std::string_view(input).substr(colon + 1));
  // Compares the caller's raw text, not the cleaned one, so `About:blank` or a leading space makes
  // it unsupported_url.
  if (text == "about:blank") return ParsedUrl{"about", "about:blank"};
  return std::unexpected("unsupported_url");
}

// Checks the shape only; negative or huge numbers pass here and are left to `bounds_are_valid`. An
// array is read in the order x, y, width, height, while further keys in an object are ignored.
std::optional<framework::ViewRect> read_bounds(const nlohmann::json& value) {
  if (value.is_array()) {
    if (value.size() != 4) return std::nullopt;
    for (const auto& item : value)
      if (!item.is_number()) return std::nullopt;
    return framework::ViewRect{value[0].get<double>(), value[1].get<double>(), value[2].get<double>(),
                               value[3].get<double>()};
  }
  if (!value.is_object()) return std::nullopt;
  double numbers[4];
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    const auto it = value.find(keys[i]);
    if (it == value.end() || !it->is_number()) return std::nullopt;
    numbers[i] = it->get<double>();
  }
  return framework::ViewRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool bounds_are_valid(const framework::ViewRect& b) {
  if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height)) return false;
  // The limit applies to the far edge: x 29000 with width 1000 reaches exactly 30000 and passes,
  // width 1001 does not.
  return b.x >= 0 && b.y >= 0 && b.width >= 1 && b.height >= 1 && b.x + b.width <= kMaxViewExtent &&
         b.y + b.height <= kMaxViewExtent;
}

std::expected<std::optional<std::string>, std::string> read_user_agent(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return std::unexpected("invalid_user_agent");
  const auto& text = value->get_ref<const std::string&>();
  const bool printable = std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
  // Also true for the empty string, which is how that one is refused.
  const bool all_spaces = text.find_first_not_of(' ') == std::string::npos;
  if (text.size() > 1024 || !printable || all_spaces) return std::unexpected("invalid_user_agent");
  return std::optional<std::string>(text);
}

std::expected<bool, std::string> read_ephemeral_flag(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return false;
  if (!value->is_boolean()) return std::unexpected("invalid_ephemeral");
  return value->get<bool>();
}

// Builds the path and checks nothing. `partition` must have passed `is_valid_partition` first:
// joined with `/`, an absolute path would replace the root instead of extending it.
std::filesystem::path native_view_storage_folder(const std::filesystem::path& root, std::string_view app_id,
                                                 std::string_view partition) {
  return root / fmt::format("app-{}-data", app_id) / std::string(partition);
}

}  // namespace zuvi::native_views

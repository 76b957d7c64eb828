/*
 * Turns the JSON arguments of a command into typed C++ values, or into an error naming the
 * command, the key and the mismatch. The typed readers fetch a value through `find`, check its
 * JSON kind and only then convert it, so a wrong kind becomes a returned error and not an nlohmann
 * exception.
 */
#include "framework/ipc/arg_reader.h"

#include <fmt/format.h>

namespace zuvi::framework::ipc {
namespace {

std::string_view kind_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded: return "an unsupported value";
    // nlohmann::json keeps signed, unsigned and floating-point numbers as separate kinds; all
    // three land here.
    default: return "a number";
  }
}

// For a string wanted and 5 given this yields "expected a string, got a number".
std::string expected(std::string_view what, const nlohmann::json& got) {
  return fmt::format("expected {}, got {}", what, kind_of(got));
}

}  // namespace

Error argument_error(std::string_view cmd, std::string_view key, std::string_view reason) {
  return Error::invalid(fmt::format("invalid args `{}` for command `{}`: {}", key, cmd, reason));
}

// The pointer aims into the borrowed `args_`, so it is valid only while that object stays
// unchanged.
const nlohmann::json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  const auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Result<std::string> ArgReader::text(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return fail(error(key, fmt::format("missing required key {}", key)));
  // An explicit null ends up here, not in the missing-key branch, and reads "expected a string,
  // got null".
  if (!value->is_string()) return fail(error(key, expected("a string", *value)));
  return value->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  const auto* value = find(key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return fail(error(key, expected("a string or null", *value)));
  return std::optional<std::string>(value->get<std::string>());
}

Result<double> ArgReader::number(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return fail(error(key, fmt::format("missing required key {}", key)));
  if (!value->is_number()) return fail(error(key, expected("a number", *value)));
  // Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
  return value->get<double>();
}

Result<std::vector<std::string>> ArgReader::text_list(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return fail(error(key, fmt::format("missing required key {}", key)));
  if (!value->is_array()) return fail(error(key, expected("a list of strings", *value)));
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    // One bad item fails the whole list, and the message gives the item's kind: ["a", 1] reports
    // "got a number". An empty list is valid.
    if (!item.is_string()) return fail(error(key, expected("a list of strings", item)));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::optional<std::vector<DialogFilter>>> ArgReader::optional_filter_list(std::string_view key) const {
  const auto* value = find(key);
  if (!value || value->is_null()) return std::optional<std::vector<DialogFilter>>{};
  // Every shape error goes through here under the argument's own key, so the message does not say
  // which filter was wrong.
  const auto bad = [&](const nlohmann::json& got) {
    return fail(error(key, expected("a list of {name, extensions} or null", got)));
  };
  if (!value->is_array()) return bad(*value);
  std::vector<DialogFilter> filters;
  for (const auto& item : *value) {
    const nlohmann::json* name = nullptr;
    const nlohmann::json* extensions = nullptr;
    if (item.is_object()) {
      // Other members of the object are ignored.
      if (const auto found = item.find("name"); found != item.end()) name = &*found;
      if (const auto found = item.find("extensions"); found != item.end()) extensions = &*found;
    } else if (item.is_array() && item.size() == 2) {
      // The pair form [name, [extensions]] configures the same filter.
      name = &item[0];
      extensions = &item[1];
    } else {
      return bad(item);
    }
    // Both forms meet here; a pointer still null means the object lacked that member.
    if (!name || !name->is_string()) return bad(item);
    if (!extensions || !extensions->is_array()) return bad(item);
    DialogFilter filter{name->get<std::string>(), {}};
    for (const auto& extension : *extensions) {
      // The error describes the enclosing filter, not the extension: {"name": "Images",
      // "extensions": [1]} reports "got an object".
      if (!extension.is_string()) return bad(item);
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  // An empty JSON list gives a present but empty vector, which callers can tell apart from none.
  return std::optional<std::vector<DialogFilter>>(std::move(filters));
}

Result<nlohmann::json> ArgReader::json_value(std::string_view key) const {
  const auto* value = find(key);
  if (!value) return fail(error(key, fmt::format("missing required key {}", key)));
  // Hands out a copy, so the result does not depend on `args_` staying alive.
  return *value;
}

}  // namespace zuvi::framework::ipc

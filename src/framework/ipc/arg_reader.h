#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dialogs.h"
#include "framework/result.h"

namespace zuvi::framework {

// The argument kind "optional filter list" reads the dialogs' own filter type.
using DialogFilter = FileDialogFilter;

}  // namespace zuvi::framework

namespace zuvi::framework::ipc {

// The error of an argument that is missing or of the wrong kind. It names the command and the
// key, e.g. "invalid args `body` for command `desktop_notify`: missing required key body".
Error argument_error(std::string_view cmd, std::string_view key, std::string_view reason);

// Reads a command's arguments by key from its argument object, one kind per method.
// Required kinds fail on a missing key or on null; optional kinds read null or a missing key as
// none. A value of the wrong kind fails with `argument_error`.
//
// Borrows `args`: keep the argument object alive (and unmoved) while reading.
class ArgReader {
public:
  ArgReader(std::string_view cmd, const nlohmann::json& args) : cmd_(cmd), args_(args) {}

  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // Any JSON number, read as a 64-bit float.
  Result<double> number(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  // A list of filters, each an object {name, extensions} or a pair [name, [extensions]]; or none.
  Result<std::optional<std::vector<DialogFilter>>> optional_filter_list(std::string_view key) const;
  // Any JSON value (null included); only a missing key fails.
  Result<nlohmann::json> json_value(std::string_view key) const;

private:
  // The value under `key`, or nullptr when the key is absent (or `args` is not an object).
  const nlohmann::json* find(std::string_view key) const;
  Error error(std::string_view key, std::string_view reason) const { return argument_error(cmd_, key, reason); }

  std::string cmd_;
  const nlohmann::json& args_;
};

}  // namespace zuvi::framework::ipc

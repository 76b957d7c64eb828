/*
 * Keeps typed settings in one JSON file, with nothing cached between calls. Each lookup or change
 * takes the mutex and loads the whole document; `decode` turns an entry into a `RegistryValue`,
 * `encode` does the reverse, and `store` writes the changed document back. The mutex is not
 * recursive, so the public methods build on `load` and `store` rather than on one another. It
 * covers one `RegistryStore` object: a second object on the same file, or another process, is not
 * held off between a load and its store.
 */
#include "framework/registry_store.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zuvi::framework {

namespace fs = std::filesystem;

namespace {

// Read in both directions, by `decode` from name to type and by `encode` from type to name. A new
// type needs a row here as well as a case in both switches; without the row its entries would be
// written with an empty type name and refused on reading.
constexpr std::pair<RegistryType, std::string_view> kTypeNames[] = {
    {RegistryType::String, "REG_SZ"},
    {RegistryType::ExpandString, "REG_EXPAND_SZ"},
    {RegistryType::MultiString, "REG_MULTI_SZ"},
    {RegistryType::Dword, "REG_DWORD"},
    {RegistryType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegistryType::Binary, "REG_BINARY"},
};

// A missing file, broken JSON and a document that is not an object all give none. Callers may
// therefore use `find` and `contains` on the result without checking its kind.
std::optional<nlohmann::json> load(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto doc = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

Result<void> store(const fs::path& file, const nlohmann::json& doc) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return fail(Error::io(fmt::format("{}: {}", file.parent_path().string(), error.message())));
  // The temporary file sits in the same folder as the target, because a rename replaces a file
  // atomically only within one file system.
  const fs::path temp = file.string() + ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename puts the file in
    // place.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2);
    if (!out) return fail(Error::io(fmt::format("{}: write failed", temp.string())));
  }
  fs::rename(temp, file, error);
  if (error) return fail(Error::io(fmt::format("{}: {}", file.string(), error.message())));
  return {};
}

std::optional<RegistryValue> decode(const nlohmann::json& entry) {
  // The presence of both members is checked first, since `operator[]` on a const JSON object must
  // not be given a missing key.
  if (!entry.is_object() || !entry.contains("type") || !entry.contains("value")) return std::nullopt;
  const auto& type = entry["type"];
  const auto& value = entry["value"];
  if (!type.is_string()) return std::nullopt;
  RegistryValue out;
  bool known = false;
  for (const auto& [kind, name] : kTypeNames) {
    if (type.get<std::string>() == name) out.type = kind, known = true;
  }
  if (!known) return std::nullopt;
  switch (out.type) {
    case RegistryType::String:
    case RegistryType::ExpandString:
      if (!value.is_string()) return std::nullopt;
      out.text = value.get<std::string>();
      break;
    case RegistryType::MultiString:
      if (!value.is_array()) return std::nullopt;
      for (const auto& item : value) {
        if (!item.is_string()) return std::nullopt;
        out.strings.push_back(item.get<std::string>());
      }
      break;
    case RegistryType::Dword:
    case RegistryType::DwordBigEndian:
      // The parser stores non-negative integers as unsigned, so -1 and 1.5 are refused. The range
      // is tested at 64 bits before narrowing: 4294967296 is refused instead of becoming 0.
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu) return std::nullopt;
      out.number = value.get<std::uint32_t>();
      break;
    case RegistryType::Binary:
      if (!value.is_array()) return std::nullopt;
      for (const auto& item : value) {
        if (!item.is_number_unsigned() || item.get<unsigned>() > 255) return std::nullopt;
        out.bytes.push_back(item.get<std::uint8_t>());
      }
      break;
  }
  return out;
}

nlohmann::json encode(const RegistryValue& value) {
  std::string_view type_name;
  for (const auto& [kind, name] : kTypeNames) {
    if (kind == value.type) type_name = name;
  }
  // The doubled braces make an object with one member; a single pair would make an array of two
  // strings.
  nlohmann::json out = {{"type", type_name}};
  switch (value.type) {
    case RegistryType::String:
    case RegistryType::ExpandString: out["value"] = value.text; break;
    case RegistryType::MultiString: out["value"] = value.strings; break;
    case RegistryType::Dword:
    case RegistryType::DwordBigEndian: out["value"] = value.number; break;
    case RegistryType::Binary: out["value"] = value.bytes; break;
  }
  return out;
}

}  // namespace

fs::path RegistryStore::default_path(std::string_view identifier) {
  fs::path base;
  // A relative XDG_DATA_HOME is ignored and HOME is tried next. With HOME=/home/u the base becomes
  // /home/u/.local/share; with neither variable usable it is the temporary folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
    base = fs::path(home) / ".local" / "share";
  } else {
    base = fs::temp_directory_path();
  }
  return base / std::string(identifier) / "registry.json";
}

bool RegistryStore::has_key(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto doc = load(file_);
  // `contains` has to come first: on this non-const document `operator[]` would insert a missing
  // key as null.
  return doc && doc->contains(key) && (*doc)[std::string(key)].is_object();
}

std::optional<RegistryValue> RegistryStore::get(std::string_view key, std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto doc = load(file_);
  if (!doc) return std::nullopt;
  auto key_it = doc->find(key);
  if (key_it == doc->end() || !key_it->is_object()) return std::nullopt;
  auto value_it = key_it->find(name);
  if (value_it == key_it->end()) return std::nullopt;
  return decode(*value_it);
}

bool RegistryStore::has_value(std::string_view key, std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto doc = load(file_);
  if (!doc) return false;
  auto key_it = doc->find(key);
  return key_it != doc->end() && key_it->is_object() && key_it->contains(name);
}

Result<void> RegistryStore::set(std::string_view key, std::string_view name, const RegistryValue& value) {
  std::lock_guard lock(mutex_);
  // No readable document counts as an empty one, which is how the first `set` comes to create the
  // file.
  nlohmann::json doc = load(file_).value_or(nlohmann::json::object());
  auto& slot = doc[std::string(key)];
  // A key that was just inserted is null, so this also prepares new keys. Any other value that is
  // not an object is replaced.
  if (!slot.is_object()) slot = nlohmann::json::object();
  slot[std::string(name)] = encode(value);
  return store(file_, doc);
}

Result<void> RegistryStore::remove(std::string_view key, std::string_view name) {
  std::lock_guard lock(mutex_);
  auto doc = load(file_);
  if (!doc) return {};
  auto key_it = doc->find(key);
  if (key_it == doc->end() || !key_it->is_object()) return {};
  // Erasing an absent name does nothing, yet the file is still rewritten. A key that loses its
  // last value stays as an empty object, so `has_key` remains true for it.
  key_it->erase(std::string(name));
  return store(file_, *doc);
}

}  // namespace zuvi::framework

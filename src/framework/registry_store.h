#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace zuvi::framework {

// The typed values a per-user settings key can hold.
enum class RegistryType { String, ExpandString, MultiString, Dword, DwordBigEndian, Binary };

struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::string text;                  // String, ExpandString
  std::vector<std::string> strings;  // MultiString
  std::uint32_t number = 0;          // Dword, DwordBigEndian (the logical value)
  std::vector<std::uint8_t> bytes;   // Binary

  static RegistryValue string(std::string text) { return {.type = RegistryType::String, .text = std::move(text)}; }
  static RegistryValue dword(std::uint32_t n) { return {.type = RegistryType::Dword, .number = n}; }
};

// Per-user settings stored the way the system keeps them elsewhere: named keys
// ("HKCU\Software\…") holding named, typed values. On this platform it is one JSON file:
//   { "<key>": { "<name>": { "type": "REG_DWORD", "value": 1 }, … }, … }
// with the types REG_SZ, REG_EXPAND_SZ (string), REG_MULTI_SZ (array of strings), REG_DWORD,
// REG_DWORD_BIG_ENDIAN (number) and REG_BINARY (array of bytes).
//
// Thread rules: any thread; each call reads (or rewrites, atomically by rename) the whole file.
class RegistryStore {
public:
  explicit RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

  // `registry.json` in the application's folder under the user's data folder
  // ($XDG_DATA_HOME, else ~/.local/share).
  static std::filesystem::path default_path(std::string_view identifier = "com.tovu.desktop");

  const std::filesystem::path& file() const { return file_; }

  // Whether the key can be opened for reading (the file exists, parses and holds the key).
  bool has_key(std::string_view key) const;
  // The value, or none when the key or the value is missing or the entry is malformed.
  std::optional<RegistryValue> get(std::string_view key, std::string_view name) const;
  // Whether the key holds an entry of that name at all, readable or malformed.
  bool has_value(std::string_view key, std::string_view name) const;
  // Creates the key (and the file and its folder) as needed.
  Result<void> set(std::string_view key, std::string_view name, const RegistryValue& value);
  Result<void> remove(std::string_view key, std::string_view name);

private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

}  // namespace zuvi::framework

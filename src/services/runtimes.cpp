/*
 * Finds the runtimes in the resource folder and keeps a checked copy of the Node one.
 * prepare_node_runtime hands over to prepare_inner, which verifies the installed files, hashes
 * their manifest and sizes into a folder name, and returns an existing copy of that name if it
 * verifies. Otherwise it copies into a staging folder, verifies that and renames it into place, so
 * an unfinished copy never carries the final name. The checks compare manifest text and file
 * sizes, not file contents.
 */
#include "services/runtimes.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "state/unicode_text.h"

namespace zuvi::services {
namespace {

using framework::Error;
using framework::fail;

// Any failure of the status call, a missing path included, gives none; whether the path is a file
// or a folder goes unchecked.
std::optional<fs::path> existing(const ServiceHost& host, const fs::path& relative) {
  if (!host.resource_dir) return std::nullopt;
  const fs::path path = *host.resource_dir / relative;
  std::error_code error;
  (void)fs::status(path, error);
  if (error) return std::nullopt;
  return path;
}

Error system_error(const fs::path& path, const std::error_code& error) {
  return Error::io(fmt::format("{}: {}", path.string(), error.message()));
}

// `b` must lie between 1 and 63: a count of 0 would shift right by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

std::atomic<std::uint64_t> staging_counter{0};

// The pid separates processes, the counter separates calls within one process even at the same
// clock reading, and the time separates a later process given the same pid.
std::string unique_suffix() {
  using namespace std::chrono;
  const auto nanos = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  return fmt::format("{}-{}-{}", ::getpid(), nanos < 0 ? 0 : nanos, staging_counter.fetch_add(1));
}

// The byte 0xFF never occurs in valid UTF-8, which read_runtime_manifest insists on, so it marks
// where the manifest ends. Each size follows as eight bytes, lowest first: 300 becomes 2C 01 and
// six zeros. Another entry order or layout would rename the folder and leave existing copies
// unused.
framework::Result<std::uint64_t> fingerprint(const fs::path& installed, const std::string& manifest) {
  std::string stream = manifest;
  stream.push_back('\xFF');
  for (auto entry : kNodeRuntimeEntries) {
    std::error_code error;
    const auto path = installed / std::string(entry);
    const auto size = fs::file_size(path, error);
    if (error) return fail(system_error(path, error));
    for (int i = 0; i < 8; ++i) stream.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  }
  return siphash13_zero_key(stream);
}

framework::Result<fs::path> prepare_inner(const fs::path& installed, const fs::path& target_root) {
  auto manifest = read_runtime_manifest(installed);
  if (!manifest) return fail(manifest.error());
  // Comparing the installed folder with itself leaves the entry tests: each file must be there,
  // plain and non-empty before anything is copied.
  if (auto own = verify_runtime_copy(installed, *manifest, installed); !own) return fail(own.error());
  auto print = fingerprint(installed, *manifest);
  if (!print) return fail(print.error());
  const fs::path prepared = target_root / fmt::format("bundled-{:016x}", *print);

  std::error_code error;
  bool damaged = false;
  if (fs::exists(prepared, error)) {
    if (verify_runtime_copy(prepared, *manifest, installed)) return prepared;
    // A damaged copy is rebuilt beside it and swapped in; it is never patched in place.
    damaged = true;
  }
  fs::create_directories(target_root, error);
  if (error) return fail(system_error(target_root, error));
  const fs::path staging = target_root / (".node-staging-" + unique_suffix());
  // create_directory returns false without an error when the folder already exists; that counts as
  // a failure, so two builds never share a staging folder.
  if (!fs::create_directory(staging, error) || error) {
    return fail(error ? system_error(staging, error) : Error::io(fmt::format("{}: already exists", staging.string())));
  }
  // Removes the staging folder on every early return. After a successful rename its path is gone
  // and there is nothing left to remove.
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{staging};

  if (auto copied = copy_runtime_tree(installed, staging); !copied) return fail(copied.error());
  if (auto verified = verify_runtime_copy(staging, *manifest, installed); !verified) return fail(verified.error());
  std::optional<Cleanup> stale;
  // A rename cannot replace a non-empty folder, so the damaged copy first moves to a name of its
  // own, which frees `prepared`.
  if (damaged) {
    const fs::path aside = target_root / (".node-stale-" + unique_suffix());
    fs::rename(prepared, aside, error);
    if (!error) stale.emplace(Cleanup{aside});
  }
  fs::rename(staging, prepared, error);
  if (!error) return prepared;
  // Another preparation may have finished first: its copy is accepted once it verifies.
  std::error_code exists_error;
  if (fs::exists(prepared, exists_error)) {
    auto winner = verify_runtime_copy(prepared, *manifest, installed);
    if (!winner) return fail(winner.error());
    return prepared;
  }
  return fail(system_error(prepared, error));
}

}  // namespace

std::optional<fs::path> node_runtime_current_dir(const ServiceHost& host) {
  return existing(host, fs::path("node-runtime") / "current");
}

std::optional<fs::path> installed_git_bash(const ServiceHost& host) {
  return existing(host, fs::path("git-bash") / "current" / "bin" / "bash");
}

std::optional<fs::path> installed_engine_assets_dir(const ServiceHost& host) {
  return existing(host, fs::path("engine-assets") / "current");
}

std::optional<fs::path> installed_bun_runtime(const ServiceHost& host) {
  auto bun = existing(host, fs::path("bun-runtime") / "bun");
  if (!bun) return std::nullopt;
  std::error_code error;
  const auto size = fs::file_size(*bun, error);
  if (error) return std::nullopt;
  std::ifstream file(bun->parent_path() / "zuvi-bun-runtime.json");
  if (!file) return std::nullopt;
  try {
    const auto manifest = nlohmann::json::parse(file);
    if (!manifest.is_object() || !manifest.contains("exeSize")) return std::nullopt;
    const auto& value = manifest["exeSize"];
    // Refuses negative numbers before the unsigned conversion, which would turn -1 into a huge
    // size; 12.0 is refused too, as a float.
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) return std::nullopt;
    if (value.get<std::uint64_t>() != size) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return bun;
}

framework::Result<std::string> read_runtime_manifest(const fs::path& folder) {
  const fs::path path = folder / "zuvi-runtime.json";
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(system_error(path, std::error_code(errno, std::generic_category())));
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Text that the lossy conversion alters was not valid UTF-8. The text is returned untrimmed, so
  // manifests are later compared byte for byte.
  if (state::utf8_lossy(text) != text) return fail(Error::invalid(fmt::format("{}: stream did not contain valid UTF-8", path.string())));
  if (state::trim_unicode_whitespace(text).empty()) return fail(Error::invalid(fmt::format("empty runtime manifest: {}", path.string())));
  return text;
}

framework::Result<void> verify_runtime_copy(const fs::path& folder, const std::string& expected_manifest,
                                            const fs::path& installed) {
  auto manifest = read_runtime_manifest(folder);
  if (!manifest) return fail(manifest.error());
  if (*manifest != expected_manifest) {
    return fail(Error::invalid(fmt::format("runtime manifest mismatch: {}", folder.string())));
  }
  for (auto entry : kNodeRuntimeEntries) {
    const fs::path copy = folder / std::string(entry);
    const fs::path original = installed / std::string(entry);
    std::error_code error;
    const auto copy_status = fs::status(copy, error);
    if (error || !fs::exists(copy_status)) return fail(system_error(copy, error ? error : std::make_error_code(std::errc::no_such_file_or_directory)));
    const auto original_status = fs::status(original, error);
    if (error || !fs::exists(original_status)) {
      return fail(system_error(original, error ? error : std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    const bool plain = fs::is_regular_file(copy_status);
    const auto copy_size = plain ? fs::file_size(copy, error) : 0;
    // An original that is no plain file counts as size 0; since an empty copy is refused as well,
    // such a pair cannot pass.
    const auto original_size = fs::is_regular_file(original_status) ? fs::file_size(original, error) : 0;
    if (!plain || copy_size == 0 || copy_size != original_size) {
      return fail(Error::invalid(fmt::format("incomplete runtime entry: {}", copy.string())));
    }
  }
  return {};
}

framework::Result<void> copy_runtime_tree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return fail(system_error(to, error));
  fs::directory_iterator it(from, error);
  if (error) return fail(system_error(from, error));
  for (const auto& item : it) {
    const fs::path target = to / item.path().filename();
    // Looks at the entry itself, not at a link's target, so the recursion never descends through a
    // link and cannot loop. copy_file does follow links: a linked file arrives as a plain file,
    // while a link to a folder fails the copy.
    const auto link_status = fs::symlink_status(item.path(), error);
    if (error) return fail(system_error(item.path(), error));
    if (fs::is_directory(link_status)) {
      if (auto copied = copy_runtime_tree(item.path(), target); !copied) return copied;
      continue;
    }
    fs::copy_file(item.path(), target, fs::copy_options::overwrite_existing, error);
    if (error) return fail(system_error(item.path(), error));
    const auto permissions = fs::status(item.path(), error).permissions();
    if (error) return fail(system_error(item.path(), error));
    fs::permissions(target, permissions, error);
    if (error) return fail(system_error(target, error));
  }
  return {};
}

std::uint64_t siphash13_zero_key(std::string_view bytes) {
  std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                v3 = 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const std::size_t blocks = bytes.size() / 8;
  for (std::size_t i = 0; i < blocks; ++i) {
    std::uint64_t m = 0;
    // Builds the word from single bytes, lowest first, so the machine's byte order does not
    // matter. The unsigned char cast keeps bytes from 0x80 up from sign-extending over the higher
    // bits.
    for (int b = 0; b < 8; ++b) m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i * 8 + b])) << (8 * b);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  // The last word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes below.
  // For 11 bytes, one full block is followed by a word with 0x0B on top and bytes 8 to 10 at the
  // bottom.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xFF) << 56;
  for (std::size_t b = 0; b < bytes.size() % 8; ++b) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[blocks * 8 + b])) << (8 * b);
  }
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Keeps the kind of the inner error and puts both paths before its message.
framework::Result<fs::path> prepare_node_runtime(const fs::path& installed, const fs::path& target_root) {
  auto prepared = prepare_inner(installed, target_root);
  if (!prepared) {
    return fail(Error{prepared.error().kind, fmt::format("prepare bundled Node {} -> {}: {}", installed.string(),
                                                         target_root.string(), prepared.error().message)});
  }
  return prepared;
}

}  // namespace zuvi::services

/*
 * Answers page requests from Brotli streams held in one block of memory. A request path is
 * normalised, matched to an entry through a chain of fallbacks, and the entry's stream is cut out,
 * decompressed and given a content type. The recorded sizes are checked on the way, so a table
 * that disagrees with its blob gives an error instead of wrong bytes.
 */
#include "context/asset_table.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "context/content_type.h"

namespace zuvi::context {
namespace {

using framework::Error;
using framework::fail;

constexpr std::string_view kEntryPage = "/index.html";

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::string normalise_request_path(std::string_view text) {
  text = text.substr(0, text.find_first_of("?#"));
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
    text.remove_prefix(scheme + 3);
    const auto slash = text.find('/');
    text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
  }
  return text.starts_with('/') ? std::string(text) : "/" + std::string(text);
}

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const unsigned char> blob,
                       AssetManifest manifest)
    : entries_(entries), blob_(blob), manifest_(manifest) {}

// Binary search, which is why the entries must be sorted: in an unsorted table existing keys would
// be missed.
const AssetEntry* AssetTable::find(std::string_view key) const {
  const auto it = std::ranges::lower_bound(entries_, key, {}, &AssetEntry::key);
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

const AssetEntry* AssetTable::resolve(std::string_view request_path) const {
  const std::string path = normalise_request_path(request_path);
  if (const auto* hit = find(path)) return hit;
  if (const auto* hit = find(path + ".html")) return hit;
  // "/docs/" is looked up as "/docs/index.html", and "/" shrinks to nothing and so becomes
  // "/index.html".
  std::string_view base = path;
  while (base.ends_with('/')) base.remove_suffix(1);
  if (const auto* hit = find(std::string(base) + "/index.html")) return hit;
  // An unknown path, a mistyped script name included, gets the entry page rather than an error.
  return find(kEntryPage);
}

std::span<const unsigned char> AssetTable::stream(const AssetEntry& entry) const {
  // The size is compared with what remains after the offset, because offset + compressed_size
  // could wrap around and pass.
  if (entry.offset > blob_.size() || entry.compressed_size > blob_.size() - entry.offset) return {};
  return blob_.subspan(entry.offset, entry.compressed_size);
}

framework::Result<std::string> AssetTable::decode(const AssetEntry& entry) const {
  const auto input = stream(entry);
  // stream() returns an empty span for an entry out of bounds, which shows here as a size
  // mismatch.
  if (input.size() != entry.compressed_size) {
    return fail(Error::internal(fmt::format("asset {} lies outside the table", entry.key)));
  }
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail(Error::internal("out of memory for the asset decoder"));

  // The size is known from the build, so the buffer is allocated once and a stream that wants
  // to write past it is corrupt.
  std::string out(entry.decoded_size, '\0');
  std::size_t available_in = entry.compressed_size;
  const auto* next_in = reinterpret_cast<const uint8_t*>(input.data());
  std::size_t available_out = out.size();
  auto* next_out = reinterpret_cast<uint8_t*>(out.data());
  const auto result =
      BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  // Success only means the stream reached its end. If 10 bytes are recorded and it yields 8,
  // available_out is still 2 and the entry is rejected.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) {
    const char* why = result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT    ? "truncated"
                      : result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT ? "longer than recorded"
                      : result == BROTLI_DECODER_RESULT_ERROR             ? "corrupt"
                      : available_in != 0                                 ? "followed by stray bytes"
                                                                          : "shorter than recorded";
    return fail(Error::internal(fmt::format("asset {} is damaged: stream {}", entry.key, why)));
  }
  return out;
}

framework::Result<framework::Asset> AssetTable::load(std::string_view request_path) const {
  const auto* entry = resolve(request_path);
  if (!entry) return fail(Error::not_found(fmt::format("no asset for {}", normalise_request_path(request_path))));
  auto bytes = decode(*entry);
  if (!bytes) return fail(std::move(bytes.error()));
  framework::Asset asset;
  // The type follows the key found, not the path asked for, and must be worked out before the
  // bytes are moved away.
  asset.mime_type = content_type_for(entry->key, *bytes);
  asset.bytes = std::move(*bytes);
  return asset;
}

}  // namespace zuvi::context

#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "framework/asset_source.h"
#include "framework/result.h"

namespace zuvi::context {

// One file of the frontend's build output: its key ("/index.html", "/assets/a-1.js") and where
// its Brotli stream lies in the table's blob.
struct AssetEntry {
  std::string_view key;
  std::size_t offset = 0;
  std::size_t compressed_size = 0;
  std::size_t decoded_size = 0;  // the file's size; a stream decoding to anything else is corrupt
};

// What the generator counted when it built the table.
struct AssetManifest {
  std::size_t entries = 0;
  std::size_t compressed_bytes = 0;
  std::size_t decoded_bytes = 0;
  bool placeholder = false;  // the frontend was not built: the table holds a stand-in entry page
};

// The embedded frontend, served on the app origin.
//
// Read-only after construction; every member may be called from any thread at once. Each
// request decompresses its file anew into a fresh buffer; nothing is cached or written to disk.
class AssetTable final : public framework::AssetSource {
public:
  // `entries` must be sorted by key and point into `blob`; both must outlive the table.
  AssetTable(std::span<const AssetEntry> entries, std::span<const unsigned char> blob, AssetManifest manifest);

  // Exact lookup of one key.
  const AssetEntry* find(std::string_view key) const;

  // The entry answering a request path: the path (query and fragment dropped, leading "/"
  // added; percent escapes are the backend's to decode before) as is, then + ".html", then + "/index.html", then the
  // entry page "/index.html". Null only when the table has no entry page.
  const AssetEntry* resolve(std::string_view request_path) const;

  // The entry's bytes after decompression; a truncated, corrupt or wrongly sized stream is an
  // error (ErrorKind::Internal), never a crash.
  framework::Result<std::string> decode(const AssetEntry& entry) const;

  // resolve + decode + content type. NotFound when nothing answers the path.
  framework::Result<framework::Asset> load(std::string_view request_path) const override;

  // The entry's Brotli stream as stored (empty when the entry lies outside the table).
  std::span<const unsigned char> stream(const AssetEntry& entry) const;

  std::span<const AssetEntry> entries() const { return entries_; }
  const AssetManifest& manifest() const { return manifest_; }

private:
  std::span<const AssetEntry> entries_;
  std::span<const unsigned char> blob_;
  AssetManifest manifest_;
};

// The request path a URL or path text names: no scheme or authority, no query or fragment,
// a leading "/". Percent escapes are left as they are (the backend decodes them once).
std::string normalise_request_path(std::string_view url_or_path);

// The table compiled from the frontend's build output folder.
const AssetTable& embedded_assets();

}  // namespace zuvi::context

/*
 * Checks the tables that map request paths to compressed files, and the choice of MIME type for
 * what they serve. A request is first resolved to an entry, then loading decodes that entry's
 * stream and adds a type taken from the extension or, failing that, from the bytes. The intact
 * tables are compared with the files on disk and with their own manifests. The damage test copies
 * a stream out of the fixture table, spoils it and builds a small table around it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "context/asset_table.h"
#include "context/content_type.h"
#include "tests/support/test_files.h"

namespace zuvi::context {
// Declared in the named namespace, not the anonymous one below, because there it would have
// internal linkage and be a different function.
const AssetTable& fixture_assets();
}

namespace {

using namespace zuvi::context;
namespace fs = std::filesystem;

using zuvi::test::read_file;

TEST(AssetTable, LookupChainAnswersFilesRoutesAndTheEntryPage) {
  const AssetTable& table = fixture_assets();
  struct Case {
    std::string request, key, type;
  };
  // Scheme, host, query and fragment play no part in the lookup. "/about" is answered by
  // "/about.html" and "/docs" by "/docs/index.html", while unknown paths, even one ending in .js,
  // get the entry page. A non-null result therefore does not prove that the requested file exists.
  const std::vector<Case> cases = {
      {"/", "/index.html", "text/html"},
      {"/agent/settings/display", "/index.html", "text/html"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"index.html?popout-window=popout:x", "/index.html", "text/html"},
      {"zuvi-desktop://localhost/index.html?popout-window=popout%3Ax#top", "/index.html", "text/html"},
      {"/favicon.svg", "/favicon.svg", "image/svg+xml"},  // starts with "<?xml": the extension decides
      {"/assets/app-1.js", "/assets/app-1.js", "text/javascript"},
      {"/assets/style.css", "/assets/style.css", "text/css"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/data/blob", "/data/blob", "application/pdf"},  // no extension: recognised by its bytes
      {"/assets/empty.js", "/assets/empty.js", "text/javascript"},
  };
  for (const auto& c : cases) {
    const auto* entry = table.resolve(c.request);
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_EQ(entry->key, c.key) << c.request;
    const auto asset = table.load(c.request);
    ASSERT_TRUE(asset.has_value()) << c.request << ": " << asset.error().message;
    EXPECT_EQ(asset->mime_type, c.type) << c.request;
    // The leading slash has to go before joining, since appending an absolute path to an fs::path
    // replaces the base directory instead of extending it.
    EXPECT_EQ(asset->bytes, read_file(fs::path(ZUVI_FIXTURE_DIST) / c.key.substr(1))) << c.request;
  }
}

TEST(AssetTable, HoldsTheBuildOutputUnchangedAndMatchesItsManifest) {
  // Sums the sizes over the entries and compares them with the manifest, so an entry that is lost
  // or recorded with a wrong size shows up even if the rest decode well.
  for (const AssetTable* table : {&fixture_assets(), &embedded_assets()}) {
    std::size_t decoded = 0, compressed = 0;
    for (const auto& entry : table->entries()) {
      const auto bytes = table->decode(entry);
      ASSERT_TRUE(bytes.has_value()) << entry.key << ": " << bytes.error().message;
      decoded += bytes->size();
      compressed += entry.compressed_size;
    }
    EXPECT_EQ(table->entries().size(), table->manifest().entries);
    EXPECT_EQ(decoded, table->manifest().decoded_bytes);
    EXPECT_EQ(compressed, table->manifest().compressed_bytes);
    EXPECT_NE(table->find("/index.html"), nullptr);
  }
  // Every fixture file is in the table with its exact bytes, and nothing else is.
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(ZUVI_FIXTURE_DIST)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // Table keys start with a slash and use forward slashes, so generic_string keeps the
    // comparison working where the native separator is a backslash.
    const std::string key = "/" + fs::relative(item.path(), ZUVI_FIXTURE_DIST).generic_string();
    const auto* entry = fixture_assets().find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(fixture_assets().decode(*entry).value(), read_file(item.path())) << key;
  }
  // Each file was found above, so equal counts mean that the table holds no extra entries.
  EXPECT_EQ(files, fixture_assets().entries().size());
  EXPECT_FALSE(fixture_assets().manifest().placeholder);
}

TEST(AssetTable, DamagedStreamsAreErrorsNotCrashes) {
  const AssetTable& good = fixture_assets();
  const AssetEntry& page = *good.find("/index.html");
  const auto source = good.stream(page);
  const std::size_t n = source.size();
  const std::size_t size = page.decoded_size;
  struct Damage {
    const char* what;
    std::size_t keep;      // bytes of the stream kept
    std::size_t recorded;  // decoded size the entry claims
    bool flip = false;     // flip bits in the middle
    std::size_t extra = 0; // stray bytes after the stream
  };
  // Two rows leave the stream intact and change just the recorded size by one, so decoding has to
  // compare the real output length with the entry in both directions.
  const std::vector<Damage> damages = {
      {"truncated by one byte", n - 1, size},
      {"truncated to half", n / 2, size},
      {"empty stream", 0, size},
      {"bits flipped", n, size, true},
      {"longer than recorded", n, size - 1},
      {"shorter than recorded", n, size + 1},
      {"stray bytes after the stream", n, size, false, 3},
  };
  for (const auto& damage : damages) {
    // Each case owns exactly the bytes it names, on the heap, so ASan sees any read past them.
    std::vector<unsigned char> bytes(damage.keep + damage.extra, 0x5a);
    std::copy_n(source.begin(), damage.keep, bytes.begin());
    if (damage.flip) {
      // Inverts four bytes from a third of the way in, which stays in range for streams of at
      // least five bytes.
      for (std::size_t i = n / 3; i < n / 3 + 4; ++i) bytes[i] ^= 0xff;
    }
    // Keeps the key "/index.html" so that load("/") below reaches this entry. The manifest repeats
    // the entry's own sizes, which leaves the stream itself as the thing that must fail.
    const AssetEntry entry{"/index.html", 0, bytes.size(), damage.recorded};
    const AssetTable table(std::span(&entry, 1), bytes, AssetManifest{1, bytes.size(), damage.recorded, false});
    EXPECT_FALSE(table.decode(entry).has_value()) << damage.what;
    EXPECT_FALSE(table.load("/").has_value()) << damage.what;
  }

  // Starts where the compressed data ends, so its ten bytes lie wholly outside the table's store.
  const AssetEntry outside{"/index.html", good.manifest().compressed_bytes, 10, 10};
  EXPECT_FALSE(good.decode(outside).has_value());
  // Without an entry page there is nothing to fall back to, so even "/" is reported as not found.
  const AssetTable empty({}, {}, {});
  EXPECT_EQ(empty.load("/").error().kind, zuvi::framework::ErrorKind::NotFound);
}

TEST(ContentType, ExtensionFirstThenBytes) {
  // A known extension wins over the content: "/x.js" stays JavaScript although its bytes are a PNG
  // signature. The same signature decides for "/unknown.bin", whose extension settles nothing.
  // Extensions match in upper case too, and the generic binary type is the last resort.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/a.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"/favicon.ico", "", "image/vnd.microsoft.icon"},
      {"/IMG.PNG", "", "image/png"},
      {"/clip.mp4", "", "video/mp4"},
      {"/f.woff", "", "application/font-woff"},
      {"/f.woff2", "", "application/font-woff"},
      {"/f.ttf", "", "application/font-sfnt"},
      {"/x.js", "\x89PNG\r\n\x1a\n", "text/javascript"},
      {"/unknown.bin", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"/noext", "GIF89a...", "image/gif"},
      {"/noext", "plain words", "application/octet-stream"},
      {"/.hidden", "", "application/octet-stream"},
  };
  for (const auto& [path, content, type] : cases) EXPECT_EQ(content_type_for(path, content), type) << path;
}

}  // namespace

// Build-time tool: compresses every file of the frontend's build output with Brotli into one blob
// and writes the C++ source of the asset table over it, plus a manifest for tests.
//
//   zuvi_asset_gen --dist <folder> --function <name> --out-dir <folder> [--quality 0-11]
//
// A missing or empty folder yields a table with one placeholder entry page, so the shell still
// builds and starts before the frontend has been built.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "blob_source.h"

namespace fs = std::filesystem;
using namespace zuvi::context::tools;

namespace {

constexpr std::string_view kPlaceholderPage =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Zuvi</title></head>\n"
    "<body style=\"background:#050508;color:#ddd;font-family:sans-serif\">\n"
    "<p>The frontend was not built into this shell. Run scripts/build.sh to build it.</p>\n"
    "</body></html>\n";

struct Source {
  std::string key;
  std::string bytes;
};

struct Options {
  fs::path dist, out_dir;
  std::string function;
  int quality = 11;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--dist") options.dist = value;
    else if (flag == "--out-dir") options.out_dir = value;
    else if (flag == "--function") options.function = value;
    else if (flag == "--quality") options.quality = std::clamp(std::atoi(value.c_str()), 0, 11);
    else throw std::runtime_error("unknown option " + flag);
  }
  if (options.out_dir.empty() || options.function.empty()) {
    throw std::runtime_error("usage: zuvi_asset_gen --dist DIR --function NAME --out-dir DIR [--quality Q]");
  }
  return options;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Source> collect(const fs::path& dist) {
  std::vector<Source> sources;
  std::error_code error;
  if (dist.empty() || !fs::is_directory(dist, error)) return sources;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    sources.push_back({"/" + fs::relative(item.path(), dist).generic_string(), read_all(item.path())});
  }
  std::ranges::sort(sources, {}, &Source::key);  // the runtime looks keys up by binary search
  return sources;
}

std::string compress(std::string_view bytes, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) try {
  const Options options = parse(argc, argv);
  std::vector<Source> sources = collect(options.dist);
  const bool placeholder = sources.empty();
  if (placeholder) sources.push_back({"/index.html", std::string(kPlaceholderPage)});

  const fs::path blob_path = options.out_dir / (options.function + ".bin");
  const std::string symbol = "zuvi_asset_blob_" + options.function;
  // Compress on every core; the table order stays the sorted key order.
  std::vector<std::string> streams(sources.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::atomic<bool> failed{false};
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      try {
        for (std::size_t i = next++; i < sources.size(); i = next++) streams[i] = compress(sources[i].bytes, options.quality);
      } catch (...) {
        failed = true;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (failed) throw std::runtime_error("brotli compression failed");

  std::string blob;
  std::ostringstream entries, manifest_entries;
  std::size_t decoded_total = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& source = sources[i];
    const std::string& compressed = streams[i];
    entries << "    {" << cpp_string_literal(source.key) << ", " << blob.size() << "u, " << compressed.size() << "u, "
            << source.bytes.size() << "u},\n";
    manifest_entries << (manifest_entries.tellp() > 0 ? ",\n" : "") << "    {\"key\": " << json_string(source.key)
                     << ", \"compressed\": " << compressed.size() << ", \"decoded\": " << source.bytes.size() << "}";
    blob += compressed;
    decoded_total += source.bytes.size();
  }
  write_file(blob_path, blob);

  std::ostringstream cpp;
  cpp << "// Generated by zuvi_asset_gen from " << options.dist.generic_string() << ". Do not edit.\n"
      << "#include \"context/asset_table.h\"\n\n"
      << incbin_source(symbol, fs::absolute(blob_path)) << "\n"
      << "namespace zuvi::context {\nnamespace {\n\n"
      << "constexpr AssetEntry kEntries[] = {\n" << entries.str() << "};\n\n"
      << "}  // namespace\n\n"
      << "const AssetTable& " << options.function << "() {\n"
      << "  static const AssetTable table(kEntries, {" << symbol << ", " << blob.size() << "u},\n"
      << "                                AssetManifest{" << sources.size() << "u, " << blob.size() << "u, "
      << decoded_total << "u, " << (placeholder ? "true" : "false") << "});\n"
      << "  return table;\n}\n\n}  // namespace zuvi::context\n";
  write_file(options.out_dir / (options.function + ".cpp"), cpp.str());

  std::ostringstream manifest;
  manifest << "{\n  \"entries\": " << sources.size() << ",\n  \"compressedBytes\": " << blob.size()
           << ",\n  \"decodedBytes\": " << decoded_total << ",\n  \"placeholder\": " << (placeholder ? "true" : "false")
           << ",\n  \"files\": [\n" << manifest_entries.str() << "\n  ]\n}\n";
  write_file(options.out_dir / (options.function + ".manifest.json"), manifest.str());
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "zuvi_asset_gen: %s\n", error.what());
  return 1;
}

// Speed of the built-in context's hot paths, as ratios to a baseline measured in the same run:
//  - serving an asset (normalise, resolve, decode, content type) against a bare Brotli decode
//    of the same stream (goal: under 10 % overhead);
//  - invoke round trips through the router and grant on the headless backend against a bare
//    closure posted through the same event loop.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdio>
#include <map>
#include <string>

#include "context/app_context.h"
#include "framework/ipc/ipc_router.h"
#include "framework/task_runtime.h"
#include "platform/headless/headless_event_loop.h"

namespace {

using namespace zuvi::context;
using namespace zuvi::framework::ipc;
using zuvi::platform::headless::HeadlessEventLoop;

// A synthetic script of about 2 MiB, so the asset benchmark means something even when the
// frontend was not built into this shell.
struct SyntheticTable {
  std::string blob;
  AssetEntry entry;
  // Held by pointer because the table can only be constructed once the blob and entry below have
  // their final contents.
  std::unique_ptr<AssetTable> table;

  SyntheticTable() {
    std::string text;
    // Stops at the first line that reaches 2 MiB (2097152 bytes), so the text overshoots by less
    // than one line. The multiplier varies the digits between lines: i = 1 gives 919, i = 2 gives
    // 838. At roughly 75 bytes a line, i stays near 28,000 and the product near 220 million, well
    // inside int.
    for (int i = 0; text.size() < (2u << 20); ++i) {
      text += "export function handler" + std::to_string(i) + "(event) { return event.detail?.value ?? " +
              std::to_string(i * 7919 % 1000) + "; }\n";
    }
    blob.resize(BrotliEncoderMaxCompressedSize(text.size()));
    // In and out value: the encoder reads it as the room available and replaces it with the
    // compressed length, which the resize below then trims to.
    std::size_t size = blob.size();
    BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(blob.data()));
    blob.resize(size);
    entry = {"/assets/synthetic.js", 0, size, text.size()};
    // Built last because the spans take the addresses and lengths of this object's own members.
    // Resizing the blob after this point could move its bytes away from under the span.
    table = std::make_unique<AssetTable>(std::span(&entry, 1),
                                         std::span(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()),
                                         AssetManifest{1, size, text.size(), false});
  }
};

const SyntheticTable& synthetic() {
  // Built on the first call and shared by both synthetic benchmarks. They evaluate it as an
  // argument, before the timed loop starts, so compressing the text is in no measurement.
  static const SyntheticTable table;
  return table;
}

const AssetEntry& largest(const AssetTable& table) {
  // Needs at least one entry, since front() on an empty table is undefined. On equal sizes the
  // earlier entry stays.
  const AssetEntry* best = &table.entries().front();
  for (const auto& entry : table.entries()) {
    if (entry.decoded_size > best->decoded_size) best = &entry;
  }
  return *best;
}

void bare_decode(benchmark::State& state, const AssetTable& table, const AssetEntry& entry) {
  const auto stream = table.stream(entry);
  for (auto _ : state) {
    // Allocated inside the loop on purpose, so the baseline pays for a fresh output buffer on each
    // pass. The size is reset too, because the decoder overwrites it.
    std::string out(entry.decoded_size, '\0');
    std::size_t size = out.size();
    BrotliDecoderDecompress(stream.size(), stream.data(), &size, reinterpret_cast<uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  // Counts decoded bytes, as serve() does, so the two throughputs can be compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry.decoded_size));
}

void serve(benchmark::State& state, const AssetTable& table, const AssetEntry& entry) {
  // The query makes the request differ from the table's key, so load() has to normalise it before
  // it can resolve. The string is built outside the loop to keep its cost out of the timing.
  const std::string request = std::string(entry.key) + "?v=1";
  for (auto _ : state) {
    auto asset = table.load(request);
    if (!asset) state.SkipWithError(asset.error().message.c_str());
    benchmark::DoNotOptimize(asset->bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * entry.decoded_size));
}

void BM_SyntheticBareBrotli(benchmark::State& s) { bare_decode(s, *synthetic().table, synthetic().entry); }
void BM_SyntheticServe(benchmark::State& s) { serve(s, *synthetic().table, synthetic().entry); }
void BM_EmbeddedLargestBareBrotli(benchmark::State& s) { bare_decode(s, embedded_assets(), largest(embedded_assets())); }
void BM_EmbeddedLargestServe(benchmark::State& s) { serve(s, embedded_assets(), largest(embedded_assets())); }
BENCHMARK(BM_SyntheticBareBrotli);
BENCHMARK(BM_SyntheticServe);
BENCHMARK(BM_EmbeddedLargestBareBrotli);
BENCHMARK(BM_EmbeddedLargestServe);

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

struct Router {
  // Declared before the router, which takes it at construction; members are destroyed in reverse,
  // so the loop also outlives the router.
  HeadlessEventLoop loop;
  IpcRouter router{loop, kKey, {"zuvi-desktop://localhost"},
                   std::make_shared<const CapabilityGrant>(CapabilityGrant::build().value())};
};

void BM_LoopPostBaseline(benchmark::State& state) {
  HeadlessEventLoop loop;
  int answered = 0;
  for (auto _ : state) {
    loop.post([&answered] { ++answered; });
    // Drains the loop on each pass, so an iteration is one post plus one run and closures never
    // pile up.
    loop.run_until_idle();
  }
  state.SetItemsProcessed(answered);
}
BENCHMARK(BM_LoopPostBaseline);

void BM_InvokeRoundTripSync(benchmark::State& state) {
  Router r;
  r.router.set_dispatcher([](InvokeCall& call) {
    // Resolves before the dispatcher returns, so this variant has no thread switch in it.
    call.responder.resolve({{"appVersion", "1.1.7"}});
    return true;
  });
  int answered = 0;
  for (auto _ : state) {
    r.router.handle({"desktop_runtime_info", nlohmann::json::object(), kKey, "main", "main",
                     "zuvi-desktop://localhost/index.html"},
                    [&answered](InvokeResult) { ++answered; });
    r.loop.run_until_idle();
  }
  // Counts answers that arrived rather than iterations, so a lost answer would show up as a lower
  // rate.
  state.SetItemsProcessed(answered);
}
BENCHMARK(BM_InvokeRoundTripSync);

void BM_InvokeRoundTripFromWorker(benchmark::State& state) {
  Router r;
  zuvi::framework::TaskRuntime runtime(1, 1);
  r.router.set_dispatcher([&runtime](InvokeCall& call) {
    // The responder is moved into the task because the dispatcher returns before the worker
    // answers, and the call is only borrowed by reference.
    asio::post(runtime.executor(), [responder = std::move(call.responder)]() mutable { responder.resolve(1); });
    return true;
  });
  int answered = 0;
  for (auto _ : state) {
    const int before = answered;
    r.router.handle({"desktop_fs_read_file", {{"path", "/tmp/x"}}, kKey, "popout:tab", "popout:tab",
                     "zuvi-desktop://localhost/index.html?popout-window=popout:tab"},
                    [&answered](InvokeResult) { ++answered; });
    // Waits for this call's own answer: the loop can be idle while the worker is still busy, so
    // running until idle could return too early. The five seconds only bound the wait.
    r.loop.run_for(std::chrono::seconds(5), [&] { return answered > before; });
  }
  state.SetItemsProcessed(answered);
}
// Wall time is used because the main thread's CPU time would miss the worker's part and the
// waiting. It also appends "/real_time" to the reported name, which main() must include in its
// lookup.
BENCHMARK(BM_InvokeRoundTripFromWorker)->UseRealTime();

// Prints the runs as usual and keeps their times for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // Keeps plain runs and leaves out aggregates such as means. If a name is reported
      // repeatedly, the last run wins.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // Time per iteration in the benchmark's time unit, nanoseconds by default. The ratios hold
        // only while both sides use the same unit.
        seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
};

void ratio(const RatioReporter& r, const char* what, const std::string& value, const std::string& base,
           const char* goal) {
  const auto v = r.seconds.find(value), b = r.seconds.find(base);
  // Prints nothing when either side did not run, for example when a filter excluded it, and avoids
  // dividing by zero.
  if (v == r.seconds.end() || b == r.seconds.end() || b->second <= 0) return;
  // For example, 2,100,000 ns against a base of 2,000,000 ns prints 1.050, which meets a goal of
  // under 1.10.
  std::printf("%-46s %.3f  (%s)\n", what, v->second / b->second, goal);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // Fills the reporter's map as the runs finish, so the ratios have to come after it.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios to the baseline of the same run:\n");
  ratio(reporter, "asset serve / bare brotli (synthetic 2 MiB)", "BM_SyntheticServe", "BM_SyntheticBareBrotli",
        "goal < 1.10");
  ratio(reporter, "asset serve / bare brotli (largest embedded)", "BM_EmbeddedLargestServe",
        "BM_EmbeddedLargestBareBrotli", embedded_assets().manifest().placeholder ? "placeholder table: frontend not built" : "goal < 1.10");
  ratio(reporter, "invoke round trip / loop post (sync)", "BM_InvokeRoundTripSync", "BM_LoopPostBaseline",
        "lower is better");
  ratio(reporter, "invoke round trip / loop post (worker answer)", "BM_InvokeRoundTripFromWorker/real_time",
        "BM_LoopPostBaseline", "lower is better");
  benchmark::Shutdown();
  return 0;
}

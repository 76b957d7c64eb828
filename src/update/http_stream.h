#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/result.h"
#include "framework/task_runtime.h"

namespace zuvi::update {

// How update requests reach the network.
struct HttpRequestSettings {
  std::vector<std::pair<std::string, std::string>> headers;  // extra request headers
  std::optional<std::chrono::milliseconds> timeout;          // whole-transfer limit; none = no limit
  // none: the system's proxy environment (http_proxy, https_proxy, no_proxy) applies;
  // an empty text: no proxy; otherwise the proxy URL.
  std::optional<std::string> proxy;
  std::string user_agent;
};

struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // a well-formed Content-Length, else none
};

// One HTTP GET whose body a task reads chunk by chunk, as the transfer delivers it.
//
// The transfer runs on the blocking pool. Dropping the stream (for example when the reading
// task is aborted) stops the transfer at its next callback. Only http and https URLs are
// fetched, also across redirects; certificates are checked against the system store.
class HttpStream {
public:
  static std::unique_ptr<HttpStream> start(framework::TaskRuntime& runtime, std::string url,
                                           const HttpRequestSettings& settings);
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  // Waits for the response's status line and headers; an error when the request failed.
  framework::Task<framework::Result<HttpResponseHead>> head();

  // The next body chunk; none once the body is complete; an error when the transfer failed.
  framework::Task<framework::Result<std::optional<std::string>>> next_chunk();

  struct Shared;

private:
  explicit HttpStream(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
  std::optional<HttpResponseHead> head_;
  bool ended_ = false;
};

// The reason phrase of a status code ("Not Found"), or "<unknown status code>".
std::string status_reason(long status);

}  // namespace zuvi::update

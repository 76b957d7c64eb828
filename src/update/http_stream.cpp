/*
 * Runs a blocking libcurl GET on a pool thread and hands the result to a coroutine through a
 * bounded channel. HttpStream::start submits run_transfer, whose callbacks push at most one Head,
 * then the body as Chunks; an End follows, with the error if the transfer failed. The reader takes
 * them in that order through head() and next_chunk(). Destroying the stream sets a flag and closes
 * the channel, which makes the callbacks stop curl. Both sides hold the shared state by
 * shared_ptr, so either may finish first.
 */
#include "update/http_stream.h"

#include <curl/curl.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>
#include <thread>

#include "framework/ascii_text.h"

namespace zuvi::update {

using framework::Error;
using framework::fail;

namespace {

// One step of a transfer on its way to the reader. Head fills head, Chunk fills data, and End
// fills error unless the transfer succeeded.
struct Message {
  enum class Kind { Head, Chunk, End } kind = Kind::End;
  HttpResponseHead head;
  std::string data;
  std::optional<Error> error;
};

using Channel = asio::experimental::concurrent_channel<void(asio::error_code, Message)>;

// Once 64 messages are waiting, push blocks the transfer, so a slow reader does not make the body
// pile up in memory.
constexpr std::size_t kChannelCapacity = 64;
// A reader that stops draining (without dropping the stream) cannot hold a pool thread forever.
constexpr auto kStalledReaderLimit = std::chrono::seconds(15);

void init_curl_once() {
  // Transfers can start on several pool threads at once, and curl's global setup is not
  // thread-safe in every build.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals_prefix(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && framework::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // curl passes header lines with their line ending, so CR and LF are stripped here as well.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// A Content-Length counts only when it is visible ASCII and a plain unsigned 64-bit number.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.empty()) return std::nullopt;
  for (const char c : value) {
    if (c < '!' || c > '~') return std::nullopt;
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first character that is not a digit: "12,12" yields 12 with end short
  // of the text, and is refused. A number too large for 64 bits sets error.
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return number;
}

}  // namespace

struct HttpStream::Shared {
  explicit Shared(asio::io_context::executor_type executor)
      : context(executor.context()), channel(executor, kChannelCapacity) {}
  // Held by reference, so the io_context must outlive the transfer thread as well as the stream.
  asio::io_context& context;
  Channel channel;
  std::atomic<bool> closed{false};

  // The reader is gone: it dropped the stream, or the task runtime stopped under it.
  bool abandoned() const { return closed.load() || context.stopped(); }

  // Producer side, on the transfer's thread.
  bool push(Message message) {
    // The limit is counted anew for each message, so a reader that is slow but keeps draining is
    // not cut off.
    const auto deadline = std::chrono::steady_clock::now() + kStalledReaderLimit;
    while (!abandoned()) {
      // message is passed without a move, so an attempt refused by a full channel leaves it whole
      // for the next round.
      if (channel.try_send(asio::error_code{}, message)) return true;
      if (!channel.is_open() || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

namespace {

// What the curl callbacks reach through their user pointer. It lives on the stack of run_transfer,
// which cleans up the curl handle before returning.
struct Transfer {
  std::shared_ptr<HttpStream::Shared> shared;
  CURL* curl = nullptr;
  std::optional<std::uint64_t> content_length;
  bool head_sent = false;

  bool send_head() {
    // The head waits for the first body byte or the end of the transfer, because the headers of
    // redirects come first; by then the status and length are those of the final response. The
    // flag is set before the push, so a failed push is not repeated.
    if (head_sent) return true;
    head_sent = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    Message message;
    message.kind = Message::Kind::Head;
    message.head = {status, content_length};
    return shared->push(std::move(message));
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (iequals_prefix(line, "HTTP/")) {
    transfer->content_length.reset();  // a new response (after a redirect) starts over
  } else if (iequals_prefix(line, "content-length:")) {
    // 15 is the length of "content-length:". A malformed value clears the length instead of
    // failing the transfer.
    transfer->content_length = parse_content_length(trim_blanks(line.substr(15)));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // Returning fewer bytes than curl offered makes it fail the transfer, which is how a reader that
  // has gone or stalled ends it.
  if (!transfer->send_head()) return 0;
  Message message;
  message.kind = Message::Kind::Chunk;
  message.data.assign(data, size * count);
  return transfer->shared->push(std::move(message)) ? size * count : 0;
}

// curl calls this while no data arrives too, so a dropped stream is noticed on a silent
// connection. A nonzero result aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->shared->abandoned() ? 1 : 0;
}

void run_transfer(const std::shared_ptr<HttpStream::Shared>& shared, const std::string& url,
                  const HttpRequestSettings& settings) {
  init_curl_once();
  Message end;
  end.kind = Message::Kind::End;
  CURL* curl = curl_easy_init();
  if (!curl) {
    end.error = Error::io("could not create the HTTP client");
    shared->push(std::move(end));
    return;
  }
  Transfer transfer{shared, curl};
  // Starts empty so that the error path can tell whether curl wrote a message into it.
  char error_text[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : settings.headers) {
    // curl copies the text, so the temporary string may go, but the list itself must last until
    // the transfer is over.
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for its timeouts, which would be unsafe in a process with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30'000L);
  // Less than one byte per second for 120 seconds ends the transfer as a timeout, so a dead
  // connection is dropped even when settings.timeout is absent.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 120L);
  if (settings.timeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout->count()));
  if (settings.proxy) curl_easy_setopt(curl, CURLOPT_PROXY, settings.proxy->c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // curl leaves the progress callback uncalled unless this is 0.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  // An HTTP error such as 404 still gives CURLE_OK, because curl is not told to fail on it; the
  // reader learns of it from the status in the head.
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    transfer.send_head();  // an empty body never reached the body callback
  } else {
    // A transfer that fails before its first body byte has sent no Head, so head() meets the End
    // and returns this error.
    const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    end.error = code == CURLE_OPERATION_TIMEDOUT ? Error::timeout(detail) : Error::io(detail);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  shared->push(std::move(end));
}

framework::Task<Message> receive(HttpStream::Shared& shared) {
  auto [error, message] = co_await shared.channel.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  // An abort leaves as an exception. Other channel errors become an End with an error, so the
  // callers treat them like a failed transfer.
  if (error == asio::error::operation_aborted) throw asio::system_error(error);
  if (error) {
    Message end;
    end.error = Error::io("transfer ended unexpectedly");
    co_return end;
  }
  co_return std::move(message);
}

}  // namespace

std::unique_ptr<HttpStream> HttpStream::start(framework::TaskRuntime& runtime, std::string url,
                                              const HttpRequestSettings& settings) {
  auto shared = std::make_shared<Shared>(runtime.executor());
  // The job holds its own copies of url and settings, because it may run after start has returned.
  // The completion handler is empty because the outcome travels through the channel.
  runtime.submit_blocking([shared, url = std::move(url), settings] { run_transfer(shared, url, settings); },
                          std::function<void(std::expected<void, std::string>)>([](auto) {}));
  return std::unique_ptr<HttpStream>(new HttpStream(std::move(shared)));
}

HttpStream::~HttpStream() {
  // The destructor does not wait for the pool thread. The flag makes push and on_progress give up,
  // and the thread's own shared_ptr keeps this state alive until then.
  shared_->closed = true;
  shared_->channel.close();
}

framework::Task<framework::Result<HttpResponseHead>> HttpStream::head() {
  // The Head arrives only once, so it is kept and repeated calls answer from the copy.
  if (head_) co_return *head_;
  // Nothing follows the End and the producer does not close the channel, so another receive would
  // wait forever.
  if (ended_) co_return fail(Error::io("transfer already ended"));
  auto message = co_await receive(*shared_);
  if (message.kind == Message::Kind::Head) {
    head_ = message.head;
    co_return *head_;
  }
  ended_ = true;
  co_return fail(message.error.value_or(Error::io("no response")));
}

framework::Task<framework::Result<std::optional<std::string>>> HttpStream::next_chunk() {
  // The Head comes before the chunks in the channel, so a caller that skipped head() has it
  // fetched here.
  if (!head_) {
    auto head_result = co_await head();
    if (!head_result) co_return fail(head_result.error());
  }
  if (ended_) co_return std::optional<std::string>{};
  auto message = co_await receive(*shared_);
  if (message.kind == Message::Kind::Chunk) co_return std::optional<std::string>(std::move(message.data));
  ended_ = true;
  // The error is reported once. Later calls return none, just as after a complete body, so the
  // caller must act on the first failure.
  if (message.kind == Message::Kind::End && message.error) co_return fail(*message.error);
  co_return std::optional<std::string>{};
}

std::string status_reason(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    // Codes without an entry, such as 422, end here, so a caller can print the result without a
    // check.
    default: return "<unknown status code>";
  }
}

}  // namespace zuvi::update

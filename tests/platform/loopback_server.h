#pragma once

// The socket plumbing shared by the tests' little page servers: a listener on 127.0.0.1 with an
// ephemeral port whose thread hands every connection to the owner, plus reading a request and
// answering an HTML page.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace zuvi::test {

class LoopbackServer {
public:
  // `serve` runs on the server's thread for each accepted connection and owns the socket: it
  // closes it, or keeps it open on purpose.
  explicit LoopbackServer(std::function<void(int client)> serve) : serve_(std::move(serve)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackServer() { stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Stops accepting and waits until no handler runs any more; later calls do nothing. Owners
  // whose handler touches their own members call it first thing in their destructor.
  void stop() {
    if (!thread_.joinable()) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  // "http://127.0.0.1:<port>", without a trailing slash.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
  void accept_loop() {
    for (;;) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;  // the listener was shut down
      serve_(client);
    }
  }

  std::function<void(int)> serve_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The start of the request on `client` (one read, at most 4 KiB: enough for the tests' GETs).
inline std::string read_request(int client) {
  char buffer[4096];
  const auto got = ::recv(client, buffer, sizeof buffer, 0);
  return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

// Answers `body` as a 200 HTML page with `extra_headers` (each ending in "\r\n") and closes
// the connection.
inline void answer_html(int client, const std::string& body, std::string_view extra_headers = {}) {
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n" +
                               std::string(extra_headers) + "Content-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + body;
  (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
  ::close(client);
}

}  // namespace zuvi::test

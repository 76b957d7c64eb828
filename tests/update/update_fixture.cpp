/*
 * Serves a release feed and a package over plain HTTP on a loopback socket, using threads inside
 * the test process. One thread accepts connections and gives each its own thread, which reads one
 * request, records its target, answers and closes. Tests change the settings while these threads
 * run, so both sides take mutex_. The senders copy what they need and release the lock before
 * sending, which keeps a slow transfer from blocking a setter.
 */
#include "update_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zuvi::update::testing {

namespace {

// send may take just part of the data, so the loop drops what was sent and goes on. MSG_NOSIGNAL
// turns a connection closed by the client, as in a cancelled download, into a false result instead
// of a SIGPIPE that would end the test process.
bool send_all(int socket, std::string_view data) {
  while (!data.empty()) {
    const auto sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string response_head(int status, std::string_view reason, std::optional<std::size_t> length,
                          std::string_view type = "application/octet-stream") {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  head += "Content-Type: " + std::string(type) + "\r\nConnection: close\r\n";
  // Without this header the client learns the end of the body from the closed connection.
  if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
  return head + "\r\n";
}

}  // namespace

UpdateFixture::UpdateFixture() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, and getsockname below reads back which one it was.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
    throw std::runtime_error("fixture cannot listen");
  }
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // Started last, because the loop uses the listener at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

UpdateFixture::~UpdateFixture() {
  // The order matters. The flag ends the loop, the shutdown wakes a waiting poll, and the
  // descriptor is closed after the join, when the acceptor no longer uses it. From then on
  // connections_ can't grow.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined outside the lock, since they take mutex_ themselves and joining them
    // while holding it could deadlock.
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
}

void UpdateFixture::set_feed(Feed feed) {
  std::lock_guard lock(mutex_);
  feed_ = feed;
}

void UpdateFixture::set_release(std::string version, std::string signature, std::optional<std::string> notes,
                                std::optional<std::string> date) {
  std::lock_guard lock(mutex_);
  feed_ = Feed::Available;
  version_ = std::move(version);
  signature_ = std::move(signature);
  notes_ = std::move(notes);
  date_ = std::move(date);
}

void UpdateFixture::set_package(std::string bytes, Package mode, std::size_t chunk_size,
                                std::chrono::milliseconds drip_interval) {
  std::lock_guard lock(mutex_);
  package_ = std::move(bytes);
  package_mode_ = mode;
  chunk_size_ = chunk_size;
  drip_interval_ = drip_interval;
}

std::vector<std::string> UpdateFixture::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void UpdateFixture::accept_loop() {
  while (!stopping_) {
    pollfd poll_entry{listener_, POLLIN, 0};
    // The 50 ms limit makes the loop look at stopping_ again even when nobody connects.
    if (::poll(&poll_entry, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] {
      serve(client);
      ::close(client);
    });
  }
}

void UpdateFixture::serve(int client) {
  std::string request;
  char buffer[4096];
  // The request may arrive in pieces, so read up to the blank line that ends the headers. A client
  // that leaves earlier is neither recorded nor answered.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const auto got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const auto first_space = request.find(' ');
  const auto second_space = request.find(' ', first_space + 1);
  // For "GET /package HTTP/1.1" the spaces are at 3 and 12, so this takes 8 characters from
  // position 4: "/package".
  const auto target = request.substr(first_space + 1, second_space - first_space - 1);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is sent, so a client that has its response also finds its request
    // in the list.
    requests_.push_back(target);
  }
  if (target.starts_with("/desktop/update/")) {
    send_feed(client);
  } else if (target == "/package") {
    send_package(client);
  } else {
    send_all(client, response_head(404, "Not Found", 0));
  }
}

void UpdateFixture::send_feed(int client) {
  std::unique_lock lock(mutex_);
  if (feed_ == Feed::None) {
    lock.unlock();
    send_all(client, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    return;
  }
  if (feed_ == Feed::ServerError) {
    lock.unlock();
    const std::string body = "upstream exploded";
    send_all(client, response_head(500, "Internal Server Error", body.size(), "text/plain") + body);
    return;
  }
  nlohmann::json feed = {{"version", version_},
                         {"platforms", {{"linux-x86_64", {{"url", base_url() + "/package"}, {"signature", signature_}}}}}};
  if (notes_) feed["notes"] = *notes_;
  if (date_) feed["pub_date"] = *date_;
  lock.unlock();
  const auto body = feed.dump();
  send_all(client, response_head(200, "OK", body.size(), "application/json") + body);
}

void UpdateFixture::send_package(int client) {
  std::unique_lock lock(mutex_);
  const auto package = package_;
  const auto mode = package_mode_;
  const auto chunk_size = chunk_size_;
  const auto interval = drip_interval_;
  lock.unlock();
  if (mode == Package::NotFound) {
    send_all(client, response_head(404, "Not Found", 9, "text/plain") + "not found");
    return;
  }
  // SlowDrip and WithoutLength both pause after each chunk. They differ in whether the size is
  // announced.
  const bool announce = mode == Package::WithLength || mode == Package::SlowDrip;
  if (!send_all(client, response_head(200, "OK", announce ? std::optional(package.size()) : std::nullopt))) return;
  // Checking stopping_ for each chunk keeps the destructor from waiting for a whole slow transfer.
  for (std::size_t at = 0; at < package.size() && !stopping_; at += chunk_size) {
    if (!send_all(client, std::string_view(package).substr(at, chunk_size))) return;
    if (mode != Package::WithLength) std::this_thread::sleep_for(interval);
  }
}

}  // namespace zuvi::update::testing

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuvi::update::testing {

// A loopback update server (127.0.0.1, port chosen by the system) that plays the release host:
// the release feed under /desktop/update/... and the package under /package.
class UpdateFixture {
public:
  enum class Feed { None, Available, ServerError };
  enum class Package { WithLength, WithoutLength, SlowDrip, NotFound };

  UpdateFixture();
  ~UpdateFixture();
  UpdateFixture(const UpdateFixture&) = delete;
  UpdateFixture& operator=(const UpdateFixture&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string endpoint_template() const {
    return base_url() + "/desktop/update/zuvi-json?channel=stable&version={{current_version}}&platform={{target}}&arch={{arch}}";
  }
  std::string package_url() const { return base_url() + "/package"; }

  void set_feed(Feed feed);
  // The release the feed offers (mode Available).
  void set_release(std::string version, std::string signature, std::optional<std::string> notes = std::nullopt,
                   std::optional<std::string> date = std::nullopt);
  void set_package(std::string bytes, Package mode, std::size_t chunk_size = 4096,
                   std::chrono::milliseconds drip_interval = std::chrono::milliseconds(25));

  // Request targets (path and query) in arrival order.
  std::vector<std::string> requests() const;

private:
  void accept_loop();
  void serve(int client);
  void send_feed(int client);
  void send_package(int client);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
  Feed feed_ = Feed::None;
  std::string version_, signature_;
  std::optional<std::string> notes_, date_;
  std::string package_;
  Package package_mode_ = Package::WithLength;
  std::size_t chunk_size_ = 4096;
  std::chrono::milliseconds drip_interval_{25};
};

}  // namespace zuvi::update::testing

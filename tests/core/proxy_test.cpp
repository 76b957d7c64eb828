#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/proxy_bypass.h"
#include "state/loopback_host.h"
#include "scoped_env.h"

using namespace zuvi::core;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// Answers from a fixed set of reachable hosts and records every probe; never touches the network.
class ScriptedProber final : public EndpointProber {
public:
  explicit ScriptedProber(std::set<std::string> up) : up_(std::move(up)) {}
  // Probes may run on other threads while the test reads the record, hence the lock here and the
  // copy that probes() returns.
  bool reachable(const std::string& host, std::uint16_t port, std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    probes_.push_back(host + ":" + std::to_string(port));
    return up_.contains(host);
  }
  std::vector<std::string> probes() {
    std::lock_guard lock(mutex_);
    return probes_;
  }

private:
  std::set<std::string> up_;
  std::mutex mutex_;
  std::vector<std::string> probes_;
};

// Never answers until released (as a probe stuck in a dead network would).
class SilentProber final : public EndpointProber {
public:
  bool reachable(const std::string&, std::uint16_t, std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and a release that came before the wait; the 10 s
    // limit ends the thread even if no release follows.
    released_cv_.wait_for(lock, 10s, [&] { return released_; });
    return true;  // too late to count
  }
  void release() {
    std::lock_guard lock(mutex_);
    // Changed under the lock so that a waiter cannot miss it between testing the flag and going to
    // sleep.
    released_ = true;
    released_cv_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
};

const std::vector<std::string> kCloudUrls = {"https://account.example", "https://server.example",
                                             "https://market.example"};

// An enabled setting without a PAC script, the form for which a bypass list can be built.
SystemProxySettings local_proxy(std::string server, std::optional<std::string> override_list = {}) {
  return SystemProxySettings{true, std::move(server), std::nullopt, std::move(override_list)};
}

}  // namespace

TEST(CloudEndpoints, ParsesHostAndPortOfHttpUrlsOnly) {
  struct Case {
    const char* url;
    std::optional<CloudEndpoint> expected;
  };
  // Without a port, https gives 443; user data before "@" is dropped and the letter case of the
  // host is kept. A bad port, be it empty, not a number or above 65535, voids a plain host,
  // whereas behind a bracketed IPv6 host it falls back to 443.
  const Case cases[] = {
      {"  https://account.example/api/ ", CloudEndpoint{"account.example", 443}},
      {"http://user:pw@host.example:8443/x", CloudEndpoint{"host.example", 8443}},
      {"HTTPS://Api.Example", CloudEndpoint{"Api.Example", 443}},
      {"https://host.example:+8080", CloudEndpoint{"host.example", 8080}},
      {"https://host.example:abc", std::nullopt},
      {"https://host.example:", std::nullopt},
      {"https://host.example:70000", std::nullopt},
      {"https://[2001:db8::1]:abc", CloudEndpoint{"2001:db8::1", 443}},
      {"http://[::1]:9000/", CloudEndpoint{"::1", 9000}},
      {"https://[::1", std::nullopt},
      {"ftp://files.example", std::nullopt},
      {"files.example", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cloud_endpoint(c.url), c.expected) << c.url;

  // Duplicates are judged by host and port alone: http on 443 equals the first URL, so four inputs
  // give two endpoints in order of first appearance.
  EXPECT_EQ(cloud_endpoints({"https://a.example", "https://a.example/x", "http://a.example:443",
                             "https://b.example"}),
            (std::vector<CloudEndpoint>{{"a.example", 443}, {"b.example", 443}}));
}

TEST(ProxyServer, ParsesEntriesAndVoidsBadParts) {
  using Entries = std::vector<ProxyEntry>;
  // Schemes are lowered and blanks around each part trimmed, while the empty part after the last
  // ";" is skipped.
  EXPECT_EQ(parse_proxy_server(" HTTP=127.0.0.1:7890; https = localhost:7890 ; "),
            (Entries{{"http", "127.0.0.1:7890"}, {"https", "localhost:7890"}}));
  EXPECT_EQ(parse_proxy_server("127.0.0.1:7890"), (Entries{{std::nullopt, "127.0.0.1:7890"}}));
  // An entry with nothing on one side of "=" voids the whole text (nullopt). That differs from a
  // text without entries, which gives an empty list.
  EXPECT_EQ(parse_proxy_server("=127.0.0.1:7890"), std::nullopt);
  EXPECT_EQ(parse_proxy_server("http="), std::nullopt);
  EXPECT_EQ(parse_proxy_server(" ; "), Entries{});

  // The port must come off before the loopback check, yet "::1" has colons that belong to the
  // address and stays whole.
  for (const char* address : {"[::1]:7890", "::1", "localhost:7890", "127.0.0.1"})
    EXPECT_TRUE(zuvi::state::is_loopback_host(proxy_entry_host(address))) << address;
  // A missing closing bracket is tolerated here, unlike in a cloud URL, where it voids the
  // endpoint.
  EXPECT_EQ(proxy_entry_host("[::1"), "::1");
  EXPECT_EQ(proxy_entry_host("10.0.0.5:8080"), "10.0.0.5");
}

TEST(BuildProxyArguments, BypassesReachableCloudHostsOfALocalProxy) {
  const auto endpoints = cloud_endpoints(kCloudUrls);
  const std::set<std::string> all_up = {"account.example", "server.example", "market.example"};

  auto prober = std::make_shared<ScriptedProber>(all_up);
  // Bypass hosts follow the order of the endpoints, not the order in which the probes answer;
  // <local> from the user's list comes last.
  EXPECT_EQ(build_proxy_arguments(local_proxy("127.0.0.1:7890", "<local>"), endpoints, prober),
            "--proxy-server=127.0.0.1:7890 "
            "--proxy-bypass-list=account.example;server.example;market.example;<local>");

  // Scheme entries keep their order; the user's entries follow the cloud hosts, never repeated.
  prober = std::make_shared<ScriptedProber>(std::set<std::string>{"server.example"});
  // Only server.example answers. The user's list repeats it, so it is written once; blank items
  // vanish and *.corp is appended.
  EXPECT_EQ(build_proxy_arguments(local_proxy("HTTP=127.0.0.1:7890;https=localhost:7890; ",
                                              " server.example ; ;*.corp "),
                                  endpoints, prober),
            "--proxy-server=http=127.0.0.1:7890;https=localhost:7890 "
            "--proxy-bypass-list=server.example;*.corp");
  // Every cloud host was probed, including the two that did not answer.
  EXPECT_EQ(prober->probes().size(), 3u);

  // Loopback cloud hosts are never probed.
  prober = std::make_shared<ScriptedProber>(all_up);
  // The two account URLs merge into one endpoint before probing, so a single probe is left besides
  // the skipped localhost.
  EXPECT_EQ(build_proxy_arguments(local_proxy("127.0.0.1:7890"),
                                  cloud_endpoints({"http://localhost:18080", "https://account.example",
                                                   "https://account.example/again"}),
                                  prober),
            "--proxy-server=127.0.0.1:7890 --proxy-bypass-list=account.example");
  EXPECT_EQ(prober->probes(), std::vector<std::string>{"account.example:443"});
}

TEST(BuildProxyArguments, GivesNoneWithoutProbingWhenTheProxyCannotBeBypassed) {
  const auto endpoints = cloud_endpoints(kCloudUrls);
  // In order: proxy disabled, PAC script set, no server, two malformed servers, and a remote entry
  // next to a local one. The last shows that one entry outside loopback is enough to refuse.
  const SystemProxySettings cases[] = {
      {false, "127.0.0.1:7890", std::nullopt, std::nullopt},
      {true, "127.0.0.1:7890", "http://pac.example/proxy.pac", std::nullopt},
      {true, std::nullopt, std::nullopt, std::nullopt},
      {true, "=127.0.0.1:7890", std::nullopt, std::nullopt},
      {true, "http=", std::nullopt, std::nullopt},
      {true, "10.0.0.5:8080;127.0.0.1:7890", std::nullopt, std::nullopt},
  };
  for (const auto& settings : cases) {
    auto prober = std::make_shared<ScriptedProber>(std::set<std::string>{"account.example"});
    EXPECT_EQ(build_proxy_arguments(settings, endpoints, prober), std::nullopt)
        << settings.proxy_server.value_or("<none>");
    // The refusal comes from the settings alone, so no time is spent on network probes.
    EXPECT_TRUE(prober->probes().empty());
  }
  // Nothing answers: no arguments at all rather than an empty bypass list.
  EXPECT_EQ(build_proxy_arguments(local_proxy("127.0.0.1:7890"), endpoints,
                                  std::make_shared<ScriptedProber>(std::set<std::string>{})),
            std::nullopt);
}

TEST(BuildProxyArguments, ASilentProberIsAbandonedAfterTheCollectWindow) {
  // Shared ownership matters: abandoned probes still use the prober after build_proxy_arguments
  // has returned.
  auto prober = std::make_shared<SilentProber>();
  const auto start = std::chrono::steady_clock::now();
  auto result = build_proxy_arguments(local_proxy("127.0.0.1:7890"), cloud_endpoints(kCloudUrls), prober);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Released only after the time was taken, since an earlier release would let the probes answer
  // within the window. It also frees the waiting threads at once.
  prober->release();
  EXPECT_EQ(result, std::nullopt);
  // The lower bound shows that the window was really waited out; the upper one lies far below the
  // prober's own 10 s limit.
  EXPECT_GE(elapsed, 1050ms);
  EXPECT_LE(elapsed, 1350ms);
}

TEST(ProbeEndpointReachable, ConnectsToALoopbackListenerAndGivesUpOnAFullBacklog) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, so the system picks a free one; getsockname reads it back for the
  // probes.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The smallest backlog, so that a few connections fill the queue.
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t port = ntohs(address.sin_port);

  // No accept() is needed: the kernel completes the handshake for a queued connection, which is
  // all the probe looks for.
  EXPECT_TRUE(probe_endpoint_reachable("127.0.0.1", port, 600ms));

  // Fill the accept queue (nobody accepts) until a connect no longer completes.
  std::vector<int> fillers;
  // Each connect is non-blocking, and poll waits 100 ms for it to become writable. A result of 0
  // means it is still pending, so the queue is full; 16 tries bound the loop.
  for (int i = 0; i < 16; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    fillers.push_back(fd);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    pollfd waiting{fd, POLLOUT, 0};
    if (::poll(&waiting, 1, 100) == 0) break;
  }

  // With a full queue Linux drops the request instead of refusing it, so the connect just hangs
  // and only the probe's 600 ms limit can end it. The bounds leave room for timer and scheduling
  // delay.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(probe_endpoint_reachable("127.0.0.1", port, 600ms));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 550ms);
  EXPECT_LE(elapsed, 900ms);

  // The fillers stay open until the measurement is over.
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}


/*
 * Finds out which hosts accept a TCP connection, with one detached thread per endpoint and a
 * collector that waits for a limited time. Threads and collector share a reference-counted channel
 * holding the queue of answered hosts and the number of probes still running. The collector
 * returns when that number reaches zero and the queue is drained, or when the deadline passes;
 * slower threads then finish on their own against the channel they still hold.
 */
#include "core/reachability.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "framework/tcp_connect.h"

namespace zuvi::core {

namespace {

class TcpProber final : public EndpointProber {
public:
  bool reachable(const std::string& host, std::uint16_t port,
                 std::chrono::milliseconds timeout) override {
    return probe_endpoint_reachable(host, port, timeout);
  }
};

// Results of the probe threads. The starter is the only receiver; each thread is one sender.
struct ProbeChannel {
  // Guards all the other fields of the channel.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> hosts;
  // Probes counted but not yet finished; zero with an empty queue means that no further host can
  // arrive.
  std::size_t senders = 0;
  bool receiver_gone = false;
};

// The parameters are taken by value because the thread may still run after the collector has
// returned and its arguments are gone.
void run_probe(std::shared_ptr<ProbeChannel> channel, std::shared_ptr<EndpointProber> prober,
               CloudEndpoint endpoint, std::chrono::milliseconds timeout) {
  bool ok = false;
  try {
    ok = prober->reachable(endpoint.host, endpoint.port, timeout);
  } catch (...) {
    ok = false;
  }
  std::lock_guard lock(channel->mutex);
  // The host is queued and the count lowered under one lock; otherwise the collector could see
  // zero senders and stop before the last host is in.
  if (ok && !channel->receiver_gone) channel->hosts.push_back(std::move(endpoint.host));
  --channel->senders;
  channel->changed.notify_all();
}

}  // namespace

bool probe_endpoint_reachable(const std::string& host, std::uint16_t port,
                              std::chrono::milliseconds timeout) {
  addrinfo hints{};
  // Accepts IPv4 and IPv6 addresses alike, in the resolver's order.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
    return false;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

  // Only the first address is tried; the socket closes as soon as the answer is known.
  return framework::connect_within(addresses->ai_addr, addresses->ai_addrlen, static_cast<int>(timeout.count())).valid();
}

std::shared_ptr<EndpointProber> tcp_prober() { return std::make_shared<TcpProber>(); }

std::vector<std::string> collect_reachable_hosts(const std::vector<CloudEndpoint>& endpoints,
                                                 std::shared_ptr<EndpointProber> prober,
                                                 std::chrono::milliseconds window,
                                                 std::chrono::milliseconds connect_timeout) {
  auto channel = std::make_shared<ProbeChannel>();
  for (const auto& endpoint : endpoints) {
    {
      std::lock_guard lock(channel->mutex);
      // Counted before the thread exists, so a probe that finishes at once cannot bring the count
      // below zero.
      ++channel->senders;
    }
    try {
      std::thread(run_probe, channel, prober, endpoint, connect_timeout).detach();
    } catch (const std::system_error&) {
      // No thread for this endpoint: it counts as not answering.
      std::lock_guard lock(channel->mutex);
      --channel->senders;
    }
  }

  // One fixed deadline serves all the waits below, so a stream of answers cannot stretch the
  // window.
  const auto deadline = std::chrono::steady_clock::now() + window;
  std::vector<std::string> reachable;
  std::unique_lock lock(channel->mutex);
  while (true) {
    // The wait returns the predicate's value even after the deadline, so hosts already queued by
    // then are still taken; false means time ran out with nothing queued and probes still running.
    const bool woke = channel->changed.wait_until(
        lock, deadline, [&] { return !channel->hosts.empty() || channel->senders == 0; });
    if (!woke) break;  // deadline
    if (channel->hosts.empty()) break;  // every probe finished
    reachable.push_back(std::move(channel->hosts.front()));
    channel->hosts.pop_front();
  }
  // Set while the lock is still held, so a later probe sees it and does not queue a host nobody
  // will read.
  channel->receiver_gone = true;
  return reachable;
}

}  // namespace zuvi::core

#pragma once

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "framework/task_runtime.h"

namespace zuvi::framework {

// A single value handed from any thread to one waiting task.
//
// The sender is move-only; dropping it without sending wakes the receiver with the error
// "sender dropped". The receiver's wait ends early when its task is aborted.
template <typename T>
class OneShot {
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, T)>;

public:
  class Sender {
  public:
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
      if (channel_) channel_->close();
    }

    // Returns false when a value was sent already or the receiver is gone.
    bool send(T value) {
      if (!channel_) return false;
      const bool sent = channel_->try_send(asio::error_code{}, std::move(value));
      channel_.reset();  // keep the buffered value; do not close
      return sent;
    }

  private:
    friend class OneShot;
    explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    std::shared_ptr<Channel> channel_;
  };

  class Receiver {
  public:
    Task<std::expected<T, std::string>> receive() {
      auto [error, value] =
          co_await channel_->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
      if (error) {
        if (error == asio::error::operation_aborted) throw asio::system_error(error);
        co_return std::unexpected(std::string("sender dropped"));
      }
      co_return std::move(value);
    }

  private:
    friend class OneShot;
    explicit Receiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    std::shared_ptr<Channel> channel_;
  };

  template <typename Executor>
  static std::pair<Sender, Receiver> make(const Executor& executor) {
    auto channel = std::make_shared<Channel>(executor, 1);
    return {Sender(channel), Receiver(channel)};
  }
};

}  // namespace zuvi::framework

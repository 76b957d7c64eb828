#pragma once

#include "framework/json.h"
#include <functional>
#include <memory>
#include <string>

#include "framework/ipc/invoke_message.h"
#include "framework/result.h"

namespace zuvi::framework::ipc {

// The one answer of one call.
//
// Move-only. `resolve`, `reject` or `answer` may be called from any thread; only the first
// answer counts (later ones return false and do nothing). A Responder destroyed or overwritten
// without an answer rejects its call with `dropped_message(cmd)`, so every call is answered
// exactly once. The sink it was built with receives the answer; the router's sink hands it to
// the main thread.
class Responder {
public:
  using Sink = std::function<void(InvokeResult)>;

  Responder() = default;  // holds no call; answering it does nothing
  Responder(std::string cmd, Sink sink);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  bool resolve(OutJson value = nullptr);
  bool reject(std::string message);
  bool answer(InvokeResult result);
  // Success answers the value; an error answers its message unchanged.
  bool answer(Result<OutJson> result);

  // True while the call still waits for its answer.
  bool pending() const { return state_ != nullptr; }
  // The command this Responder answers (empty once answered).
  const std::string& command() const;

  static std::string dropped_message(std::string_view cmd);

private:
  struct State {
    std::string cmd;
    Sink sink;
  };
  void drop() noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace zuvi::framework::ipc

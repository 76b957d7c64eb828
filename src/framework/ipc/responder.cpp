/*
 * Carries one call's answer to its sink and makes sure a call that is given up still gets a
 * rejection. The owned state doubles as the "still waiting" flag: resolving, rejecting and
 * dropping all end in one function that takes the state away before it runs the sink.
 */
#include "framework/json.h"
#include "framework/ipc/responder.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace zuvi::framework::ipc {

std::string not_allowed_message(std::string_view cmd) { return fmt::format("Command {} not allowed by ACL", cmd); }

std::string not_found_message(std::string_view cmd) { return fmt::format("Command {} not found", cmd); }

Responder::Responder(std::string cmd, Sink sink)
    : state_(std::make_unique<State>(State{std::move(cmd), std::move(sink)})) {}

Responder::Responder(Responder&& other) noexcept : state_(std::move(other.state_)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // Reject the call held so far before taking the new one, or its page would wait forever. The
    // self-check above keeps an assignment to itself from rejecting its own live call.
    drop();
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() { drop(); }

bool Responder::resolve(OutJson value) { return answer(InvokeResult(std::move(value))); }

bool Responder::reject(std::string message) { return answer(InvokeResult(std::unexpect, std::move(message))); }

bool Responder::answer(Result<OutJson> result) {
  if (result) return answer(InvokeResult(std::move(*result)));
  return answer(InvokeResult(std::unexpect, std::move(result.error().message)));
}

bool Responder::answer(InvokeResult result) {
  // Take the state first: whatever the sink does, this Responder is answered.
  auto state = std::move(state_);
  // Null here means default-built, moved from or already answered.
  if (!state) return false;
  if (state->sink) state->sink(std::move(result));
  return true;
}

// The reference points into the state and dies with the answer, so copy the name if it is needed
// afterwards.
const std::string& Responder::command() const {
  static const std::string none;
  return state_ ? state_->cmd : none;
}

std::string Responder::dropped_message(std::string_view cmd) {
  return fmt::format("Command {} ended without an answer", cmd);
}

void Responder::drop() noexcept {
  if (!state_) return;
  try {
    const std::string message = dropped_message(state_->cmd);
    answer(InvokeResult(std::unexpect, message));
  } catch (...) {
    // A destructor must not throw; the page then never hears back, so say so.
    std::fputs("[zuvi-desktop] failed to reject a dropped command\n", stderr);
    // Still set if building the message threw; already empty if the sink did.
    state_.reset();
  }
}

}  // namespace zuvi::framework::ipc

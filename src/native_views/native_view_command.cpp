/*
 * Carries a native view command from the coroutine that received it to the main thread and back.
 * The coroutine checks the owner, packs the call into a shared request and posts it to the event
 * loop, while a job on the blocking pool waits on the request's future. The main thread fulfils
 * the promise with the operation's answer or the text of its exception.
 */
#include "native_views/native_view_command.h"

#include <future>
#include <string>
#include <utility>

#include "native_views/native_view_rules.h"

namespace zuvi::native_views {

namespace {

using nlohmann::json;

// What travels to the main thread; dropping it unrun breaks the promise, which ends the wait.
struct NativeViewRequest {
  std::promise<OperationAnswer> reply;
  std::shared_ptr<NativeViews> views;
  NativeViewOwner owner;
  std::string operation;
  json data;
};

void run_native_view_request(NativeViewRequest& request) {
  // Placeholder error, replaced by the operation's answer or by the exception text.
  OperationAnswer answer = std::unexpected(std::string());
  try {
    answer = request.views->handle_operation(request.owner, request.operation, request.data);
  } catch (const std::exception& error) {
    answer = std::unexpected(std::string(error.what()));
  }
  request.reply.set_value(std::move(answer));  // kept in the shared state even if nobody waits
}

// std::future is move-only; holding it through a shared pointer keeps the job that captures it
// copyable.
OperationAnswer await_native_view_reply(std::shared_ptr<std::future<OperationAnswer>> reply,
                                        std::chrono::milliseconds timeout) {
  // A broken promise also counts as ready, so a dropped request passes this check and throws in
  // get().
  if (reply->wait_for(timeout) != std::future_status::ready) return std::unexpected("native_view_timeout");
  try {
    return reply->get();
  } catch (const std::future_error&) {  // the request was dropped unrun
    return std::unexpected("native_view_timeout");
  }
}

// The parameters are taken by value so that they live in the coroutine frame; references could
// dangle once it suspends.
framework::Task<core::CommandAnswer> run_native_view_command(core::CommandCall call,
                                                             std::shared_ptr<NativeViews> views,
                                                             std::chrono::milliseconds timeout) {
  const std::string& client = call.args.text("client");
  const std::string& app_id = call.args.text("appId");
  if (!is_valid_client(client) || !is_valid_app_id(app_id)) co_return std::unexpected(std::string("invalid_owner"));
  const std::string& operation = call.args.text("operation");
  if (operation == "viewport-origin") co_return nlohmann::ordered_json{{"x", 0.0}, {"y", 0.0}};

  auto request = std::make_shared<NativeViewRequest>();
  request->views = std::move(views);
  // The partition is not checked here; create_view refuses an invalid one.
  request->owner = NativeViewOwner{call.webview_label, client, app_id, call.args.text("partition")};
  request->operation = operation;
  request->data = place_bounds_in_window(operation, call.args.json("data"));
  // Taken before posting, because the main thread may run the request at once.
  auto reply = std::make_shared<std::future<OperationAnswer>>(request->reply.get_future());

  if (!call.context.app->loop().post([request] { run_native_view_request(*request); }))
    co_return std::unexpected(std::string("the event loop takes no more work"));
  request.reset();  // the posted closure owns it now

  // Named first: GCC 12 mishandles temporaries inside a co_await expression.
  auto wait_job = [reply, timeout]() { return await_native_view_reply(reply, timeout); };
  auto waiting = call.context.tasks->run_blocking(std::move(wait_job));
  auto waited = co_await std::move(waiting);
  // Two layers of failure: the outer error comes from running the job, the inner one is the
  // operation's own.
  if (!waited) co_return std::unexpected(std::move(waited.error()));
  if (!*waited) co_return std::unexpected(std::move(waited->error()));
  co_return nlohmann::ordered_json(std::move(**waited));
}

}  // namespace

json place_bounds_in_window(const std::string& operation, json data) {
  constexpr double origin_x = 0.0;
  constexpr double origin_y = 0.0;
  if (operation != "create" && operation != "layout") return data;
  if (!data.is_object()) return data;
  const auto bounds = data.find("bounds");
  if (bounds == data.end() || !bounds->is_object()) return data;
  const auto x = bounds->find("x");
  const auto y = bounds->find("y");
  // Both must be numbers before either is written, so x = 10 with y = "a" passes through
  // unchanged.
  if (x == bounds->end() || y == bounds->end() || !x->is_number() || !y->is_number()) return data;
  const double new_x = x->get<double>() + origin_x;
  const double new_y = y->get<double>() + origin_y;
  (*bounds)["x"] = new_x;
  (*bounds)["y"] = new_y;
  return data;
}

void register_native_view_command(core::CommandTable& table, std::shared_ptr<NativeViews> views,
                                  std::chrono::milliseconds reply_timeout) {
  table.set_async("desktop_native_view", [views = std::move(views), reply_timeout](core::CommandCall call) {
    // The handler can run many times, so `views` is copied into each call and not moved.
    return run_native_view_command(std::move(call), views, reply_timeout);
  });
}

std::function<void(const std::string& owner_label)> install_native_views(
    core::CommandTable& table, framework::Application& app, std::shared_ptr<framework::NativeViewHost> host) {
  // Owned by a shared pointer, which make_callbacks needs to take weak references.
  auto views = std::make_shared<NativeViews>(app, std::move(host));
  register_native_view_command(table, views);
  return [views](const std::string& owner_label) { views->invalidate_owner_views(owner_label); };
}

}  // namespace zuvi::native_views

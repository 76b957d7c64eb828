#include "platform/gtk/gtk_startup_splash.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <utility>

#include "framework/ipc/arg_reader.h"
#include "framework/startup_splash.h"
#include "platform/gtk/glib_handles.h"
#include "platform/gtk/gtk_child_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/gtk_window_manager.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/web_context.h"

namespace zuvi::platform::gtk {

namespace {

constexpr std::size_t kClipLimit = 512;  // bytes; the page names one of its own clips

// Where a signal or timer finds its splash again: the splash may have ended (or been replaced
// by a newer one) meanwhile, which the id tells.
struct SplashRef {
  GtkStartupSplash* owner;
  std::string window_label;
  std::uint64_t id;
};

WebKitWebView* page_view_of(const GtkWindowImpl& window) {
  auto view = std::static_pointer_cast<GtkWebViewImpl>(window.web_view());
  return view && view->widget() ? WEBKIT_WEB_VIEW(view->widget()) : nullptr;
}

}  // namespace

struct GtkStartupSplash::Splash {
  std::uint64_t id = 0;
  std::unique_ptr<PageBridge> bridge;  // outlives the view, which holds its content manager
  std::unique_ptr<GtkChildView> view;
  framework::ipc::Responder waiter;  // the page's "show" call
  SignalConnection page_committed;
  SignalConnection page_destroyed;
  guint limit = 0;

  ~Splash() {
    if (limit) g_source_remove(limit);
  }
};

GtkStartupSplash::GtkStartupSplash(GtkWindowManager& windows, std::chrono::milliseconds limit)
    : windows_(windows), limit_(limit) {}

GtkStartupSplash::~GtkStartupSplash() {
  if (close_source_) g_source_remove(close_source_);
}

bool GtkStartupSplash::handle(std::string_view command, framework::ipc::InvokeCall& call) {
  if (command == "show") {
    show(call);
    return true;
  }
  if (command == "ended") {
    ended(call);
    return true;
  }
  return false;
}

bool GtkStartupSplash::showing(std::string_view window_label) const { return splashes_.contains(window_label); }

void GtkStartupSplash::show(framework::ipc::InvokeCall& call) {
  const auto& message = call.message;
  auto clip = framework::ipc::ArgReader(message.cmd, message.args).text("clip");
  if (!clip) {
    call.responder.reject(clip.error().message);
    return;
  }
  if (clip->size() > kClipLimit) {
    call.responder.reject(framework::ipc::argument_error(message.cmd, "clip", "too long").message);
    return;
  }
  const std::string label = message.window_label;
  auto window = windows_.gtk_window(label);
  auto registry = windows_.registry();
  WebKitWebView* page = window && window->gtk_window() ? page_view_of(*window) : nullptr;
  if (!page || !registry || !registry->web_context || message.webview_label != label) {
    call.responder.resolve(false);  // no view to lay it over: the page plays it itself
    return;
  }
  // A page asks again only after a reload, which already closed its splash; a leftover one
  // belongs to a page that is gone.
  if (auto open = splashes_.find(label); open != splashes_.end()) finish(label, open->second->id, true);

  GCharPtr escaped(g_uri_escape_string(clip->c_str(), nullptr, FALSE));
  const std::string page_url = registry->app_origin + "/splash.html";
  const std::string url = page_url + "?clip=" + escaped.str();

  auto splash = std::make_unique<Splash>();
  splash->id = next_id_++;
  splash->waiter = std::move(call.responder);
  splash->bridge = std::make_unique<PageBridge>(registry, label, std::string(framework::kStartupSplashViewLabel),
                                                [&view = splash->view] {
                                                  auto shown = view ? view->url() : framework::Result<std::string>();
                                                  return shown ? *shown : std::string();
                                                });

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", registry->web_context->get(),
                                            "user-content-manager", splash->bridge->content(), "settings", settings,
                                            "website-policies", policies, "is-controlled-by-automation",
                                            registry->automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(policies);
  // Clear until its page paints: the page's own splash layer (the same face) shows through.
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);

  const std::uint64_t id = splash->id;
  framework::ChildViewOptions options;
  options.window_label = label;
  // Only its own page, nothing the page might navigate to, and no windows.
  options.callbacks.navigation = [page_url](const std::string& target) {
    return target.starts_with(page_url) && (target.size() == page_url.size() || target[page_url.size()] == '?');
  };
  // The limit runs again from the moment its page has loaded (its own runs from then on too).
  options.callbacks.page_load = [this, label, id](framework::PageLoadStage stage, const std::string&) {
    auto open = splashes_.find(label);
    if (stage == framework::PageLoadStage::Finished && open != splashes_.end() && open->second->id == id)
      arm_limit(*open->second, label);
  };
  // A dead web process (or the page closing itself) leaves the page to play the clip itself.
  options.callbacks.close_requested = [this, label, id] { finish(label, id, false); };
  std::shared_ptr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(g_object_ref(registry->web_context->get())),
                                            [](WebKitWebContext* held) { g_object_unref(held); });
  splash->view = std::make_unique<GtkChildView>(view, overlay_of(window->gtk_window()), std::move(context),
                                                std::move(options));
  splash->view->fill_page();

  auto ref = [this, &label, id] { return new SplashRef{this, label, id}; };
  const auto drop_ref = +[](gpointer data, GClosure*) { delete static_cast<SplashRef*>(data); };
  // A new document in the page, or the page gone with its window: the page that asked is gone.
  // What of it may still run hears "over" (true), never "play it yourself".
  splash->page_committed = SignalConnection(
      page, g_signal_connect_data(page, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                    if (event != WEBKIT_LOAD_COMMITTED) return;
                                    auto* at = static_cast<SplashRef*>(data);
                                    at->owner->finish(at->window_label, at->id, true);
                                  }),
                                  ref(), drop_ref, GConnectFlags(0)));
  splash->page_destroyed = SignalConnection(
      page, g_signal_connect_data(page, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                    auto* at = static_cast<SplashRef*>(data);
                                    at->owner->finish(at->window_label, at->id, true);
                                  }),
                                  ref(), drop_ref, GConnectFlags(0)));
  arm_limit(*splash, label);
  webkit_web_view_load_uri(view, url.c_str());
  splashes_[label] = std::move(splash);
}

void GtkStartupSplash::arm_limit(Splash& splash, const std::string& window_label) {
  if (splash.limit) g_source_remove(splash.limit);
  splash.limit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit_.count()),
      +[](gpointer data) -> gboolean {
        auto* at = static_cast<SplashRef*>(data);
        std::fprintf(stderr, "[zuvi-desktop] the splash view of %s did not end in time; closing it\n",
                     at->window_label.c_str());
        if (auto open = at->owner->splashes_.find(at->window_label);
            open != at->owner->splashes_.end() && open->second->id == at->id) {
          open->second->limit = 0;  // this source ends by returning
        }
        at->owner->finish(at->window_label, at->id, true);
        return G_SOURCE_REMOVE;
      },
      new SplashRef{this, window_label, splash.id}, +[](gpointer data) { delete static_cast<SplashRef*>(data); });
}

void GtkStartupSplash::ended(framework::ipc::InvokeCall& call) {
  const std::string label = call.message.window_label;
  call.responder.resolve(nullptr);
  if (call.message.webview_label != framework::kStartupSplashViewLabel) return;
  if (auto open = splashes_.find(label); open != splashes_.end()) finish(label, open->second->id, true);
}

void GtkStartupSplash::finish(const std::string& window_label, std::uint64_t id, bool shown) {
  auto open = splashes_.find(window_label);
  if (open == splashes_.end() || open->second->id != id) return;
  auto splash = std::move(open->second);
  splashes_.erase(open);
  splash->page_committed.disconnect();
  splash->page_destroyed.disconnect();
  if (splash->limit) g_source_remove(std::exchange(splash->limit, 0));
  (void)splash->view->set_visible(false);
  splash->waiter.resolve(shown);
  finished_.push_back(std::move(splash));
  if (!close_source_) close_source_ = g_idle_add(&GtkStartupSplash::close_finished, this);
}

gboolean GtkStartupSplash::close_finished(gpointer self_ptr) {
  auto* self = static_cast<GtkStartupSplash*>(self_ptr);
  self->close_source_ = 0;
  // Each view's web process ends with it, taking the clip's media stack along: left to itself,
  // WebKit may keep an idle process around for a while (hundreds of megabytes after a clip).
  // The view is unrelated to the page's, so the process is the clip's alone. Not under
  // automation: WebKit ends the whole automation session when a driven page's process is
  // terminated (there the process goes with the view, which the end-to-end runs check).
  for (const auto& splash : self->finished_) {
    WebKitWebView* view = splash->view->web_view();
    if (!webkit_web_view_is_controlled_by_automation(view)) webkit_web_view_terminate_web_process(view);
  }
  self->finished_.clear();  // destroys the views
  return G_SOURCE_REMOVE;
}

void install_startup_splash_plugin(framework::ipc::IpcRouter& router, GtkWindowManager& windows) {
  auto splash = std::make_shared<GtkStartupSplash>(windows);
  router.add_plugin(std::string(framework::kStartupSplashGroup),
                    [splash](std::string_view command, framework::ipc::InvokeCall& call) {
                      return splash->handle(command, call);
                    });
}

}  // namespace zuvi::platform::gtk

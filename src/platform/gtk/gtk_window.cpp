/*
 * Runs one top-level GTK window around a GtkWebViewImpl: requests from the framework become GTK
 * calls, and GTK signals become WindowEvent values sent to the registry's hooks. The object has to
 * be owned by a shared_ptr and `realize` has to run before the window can do anything, because
 * event delivery calls `shared_from_this`. `window_` is the sign of life: `on_destroy` sets it to
 * null, and from then on the public operations fail with a not_found error. GTK works in logical
 * pixels while the reported sizes and positions are physical, with the cached `scale_` as the
 * factor between them. Pointer handlers on the web view add resize borders to frameless windows
 * and remember the last primary press, which `start_dragging` needs.
 */
#include "platform/gtk/gtk_window.h"

#include <cmath>

#include "framework/application.h"
#include "platform/gtk/gtk_monitors.h"

namespace zuvi::platform::gtk {

using framework::Error;
using framework::Result;
using framework::WindowEvent;
using framework::WindowEventKind;

namespace {

// Compared directly with event coordinates and the size from gtk_window_get_size, which are both
// logical, so `scale_` must not be applied to it.
constexpr int kResizeBorder = 5;  // logical pixels along each edge of a frameless window

// The names are CSS cursor names, the set gdk_cursor_new_from_name understands. The switch has no
// default label, so a compiler can warn about an edge left out; the last return only serves values
// outside the enum.
const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
  }
  return "default";
}

}  // namespace

// Only stores the label and the registry; the widgets come in `realize`. The registry is held
// weakly because its `windows` map holds references to these objects, and a strong one here would
// form a cycle that keeps both alive.
GtkWindowImpl::GtkWindowImpl(const framework::WindowOptions& options, std::weak_ptr<GtkRegistry> registry)
    : label_(options.label), registry_(std::move(registry)) {}

// Handlers are disconnected before the widget is destroyed, so `on_destroy` does not run from
// here: it calls `shared_from_this`, which throws once the last owner is gone. A window that dies
// this way therefore raises no Destroyed event.
GtkWindowImpl::~GtkWindowImpl() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (edge_cursor_) g_object_unref(edge_cursor_);
}

// Builds the widgets in an order that matters: hints and size first, then the web view and the
// signal handlers, then the state requests, and showing the window and loading the page last. A
// handler connected later could miss the first configure or state events.
void GtkWindowImpl::realize(const framework::WindowOptions& options, const std::string& url) {
  const auto switches = parse_browser_switches(options.additional_browser_args.value_or(""));
  web_view_ = std::make_shared<GtkWebViewImpl>(label_, registry_, switches, options.background);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  frameless_ = !options.decorations;
  resizable_ = options.resizable;
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_decorated(window_, options.decorations);
  gtk_window_set_resizable(window_, options.resizable);
  gtk_window_set_default_size(window_, static_cast<int>(std::lround(options.size.width)),
                              static_cast<int>(std::lround(options.size.height)));
  // Has to follow the creation of `window_`, since `set_min_size` begins with `check()` and would
  // otherwise fail, with the result discarded here.
  if (options.min_size) (void)set_min_size(options.min_size);
  if (options.position) {
    gtk_window_move(window_, static_cast<int>(std::lround(options.position->x)),
                    static_cast<int>(std::lround(options.position->y)));
  }
  // Read by GTK when the window is mapped, so it has to be set before the gtk_widget_show below.
  gtk_window_set_focus_on_map(window_, options.focus);
  // The window paints the background too, for the moment before the web view has drawn.
  GdkRGBA rgba{options.background.red / 255.0, options.background.green / 255.0, options.background.blue / 255.0,
               options.background.alpha / 255.0};
  // GTK 3 marks the override call as deprecated; the macros silence the warning for this one call
  // only.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_override_background_color(GTK_WIDGET(window_), GTK_STATE_FLAG_NORMAL, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS

  gtk_container_add(GTK_CONTAINER(window_), web_view_->widget());
  // `this` is passed as a raw pointer, so `on_destroy` and the destructor disconnect these
  // handlers by that same pointer before the object can go away.
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWindowImpl::on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowImpl::on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkWindowImpl::on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkWindowImpl::on_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(&GtkWindowImpl::on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(&GtkWindowImpl::on_focus_out), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(&GtkWindowImpl::on_scale), this);
  // The web view fills the window and gets the pointer events, so the border and drag handlers sit
  // on it and not on the window. They run before WebKit's own handling, and returning TRUE from
  // one keeps the event from the page.
  GtkWidget* view = web_view_->widget();
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(&GtkWindowImpl::on_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(&GtkWindowImpl::on_release), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(&GtkWindowImpl::on_motion), this);

  if (options.maximized) gtk_window_maximize(window_);
  if (options.fullscreen) gtk_window_fullscreen(window_);
  scale_ = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // The view is shown even when the window starts hidden: a later `show()` calls gtk_widget_show
  // on the window alone, which does not show its children.
  gtk_widget_show(view);
  if (options.visible) gtk_widget_show(GTK_WIDGET(window_));
  (void)web_view_->navigate(url);
}

// Guard at the start of the public operations. The hooks can destroy the window while callers
// still hold a reference to this object, so a null `window_` is an ordinary case and is reported
// as an error.
Result<void> GtkWindowImpl::check() const {
  if (!window_) return framework::fail(Error::not_found("window destroyed"));
  return {};
}

Result<void> GtkWindowImpl::show() {
  if (auto ok = check(); !ok) return ok;
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Result<void> GtkWindowImpl::hide() {
  if (auto ok = check(); !ok) return ok;
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

// Presenting the window also shows it and brings it back from a minimized state. The time is that
// of the GTK event being handled, or GDK_CURRENT_TIME outside of one. Focus then goes to the web
// view so that typing reaches the page.
Result<void> GtkWindowImpl::set_focus() {
  if (auto ok = check(); !ok) return ok;
  gtk_window_present_with_time(window_, gtk_get_current_event_time());
  gtk_widget_grab_focus(web_view_->widget());
  return {};
}

Result<void> GtkWindowImpl::minimize() {
  if (auto ok = check(); !ok) return ok;
  gtk_window_iconify(window_);
  return {};
}

// Clears the cached bit at once, without waiting for the window-state event, so `is_minimized`
// called right after this already returns false.
Result<void> GtkWindowImpl::unminimize() {
  if (auto ok = check(); !ok) return ok;
  gtk_window_deiconify(window_);
  state_ = GdkWindowState(state_ & ~GDK_WINDOW_STATE_ICONIFIED);
  return {};
}

// Only a request to the window manager: the new state shows up once GDK reports it, so
// `is_maximized` may still give the old answer straight after the call.
Result<void> GtkWindowImpl::maximize() {
  if (auto ok = check(); !ok) return ok;
  gtk_window_maximize(window_);
  return {};
}

Result<void> GtkWindowImpl::unmaximize() {
  if (auto ok = check(); !ok) return ok;
  gtk_window_unmaximize(window_);
  return {};
}

Result<void> GtkWindowImpl::toggle_maximize() {
  if (auto ok = check(); !ok) return ok;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
  return {};
}

Result<void> GtkWindowImpl::set_fullscreen(bool fullscreen) {
  if (auto ok = check(); !ok) return ok;
  if (fullscreen) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return {};
}

Result<void> GtkWindowImpl::set_always_on_top(bool on_top) {
  if (auto ok = check(); !ok) return ok;
  gtk_window_set_keep_above(window_, on_top);
  return {};
}

// An active window is skipped because the hint is cleared in `on_focus_in`; a window that already
// has the focus gets no such event, and its hint would stay set.
Result<void> GtkWindowImpl::request_user_attention() {
  if (auto ok = check(); !ok) return ok;
  if (!gtk_window_is_active(window_)) gtk_window_set_urgency_hint(window_, TRUE);
  return {};
}

Result<void> GtkWindowImpl::start_dragging() {
  if (auto ok = check(); !ok) return ok;
  // A move drag follows a held button. A tab torn out of one window asks to drag another one
  // (the new popout), so the press may belong to any of our windows; the drag then starts where
  // the pointer is now, which is where the user holds the torn window.
  GtkWindowImpl* holder = button_down_ ? this : nullptr;
  // This window's own press wins. Otherwise the first live window in the registry that reports a
  // held button is taken, and its button and timestamp are used for the drag, since the window
  // manager matches the drag to that press.
  if (!holder) {
    if (auto registry = registry_.lock()) {
      for (const auto& [label, window] : registry->windows) {
        if (window && window->alive() && window->held_button() != 0) {
          holder = window.get();
          break;
        }
      }
    }
  }
  if (!holder) return framework::fail(Error::unavailable("no pointer button is held"));
  const auto button = static_cast<int>(holder->press_button_);
  const guint32 time = holder->press_time_;
  int x = static_cast<int>(holder->press_root_x_);
  int y = static_cast<int>(holder->press_root_y_);
  // The press coordinates are kept as a fallback: if the display has no seat or no pointer device,
  // x and y stay where the other window was pressed.
  if (holder != this) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) gdk_device_get_position(pointer, nullptr, &x, &y);
    }
  }
  gtk_window_begin_move_drag(window_, button, x, y, time);
  holder->forget_press();  // the window manager owns the pointer now; no release will reach us
  return {};
}

// Reports GTK's show flag, not what is on the screen: a minimized window or one covered by others
// still counts as visible.
Result<bool> GtkWindowImpl::is_visible() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

// Either source is enough: `focused_` follows the focus events, while GTK's own active flag covers
// the case where they disagree.
Result<bool> GtkWindowImpl::is_focused() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return focused_ || gtk_window_is_active(window_);
}

Result<bool> GtkWindowImpl::is_minimized() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkWindowImpl::is_maximized() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return static_cast<bool>(gtk_window_is_maximized(window_));
}

Result<bool> GtkWindowImpl::is_fullscreen() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<void> GtkWindowImpl::set_position(framework::LogicalPosition position) {
  if (auto ok = check(); !ok) return ok;
  gtk_window_move(window_, static_cast<int>(std::lround(position.x)), static_cast<int>(std::lround(position.y)));
  return {};
}

// gtk_window_resize accepts only positive sizes, so each side is raised to at least 1: a width of
// 0.4 rounds to 0 and becomes 1.
Result<void> GtkWindowImpl::set_size(framework::LogicalSize size) {
  if (auto ok = check(); !ok) return ok;
  gtk_window_resize(window_, std::max(1, static_cast<int>(std::lround(size.width))),
                    std::max(1, static_cast<int>(std::lround(size.height))));
  return {};
}

// Without a size the hint mask is 0, which tells GTK that no field of the geometry counts and so
// lifts an earlier minimum.
Result<void> GtkWindowImpl::set_min_size(std::optional<framework::LogicalSize> size) {
  if (auto ok = check(); !ok) return ok;
  GdkGeometry geometry{};
  if (size) {
    geometry.min_width = static_cast<int>(std::lround(size->width));
    geometry.min_height = static_cast<int>(std::lround(size->height));
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, size ? GDK_HINT_MIN_SIZE : GdkWindowHints(0));
  return {};
}

// GTK reports logical coordinates; at scale 2 a window at (100, 50) is returned as (200, 100).
Result<framework::PhysicalPosition> GtkWindowImpl::outer_position() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  int x = 0;
  int y = 0;
  gtk_window_get_position(window_, &x, &y);
  return framework::PhysicalPosition{x * scale_, y * scale_};
}

// Origin of the GDK window itself. Before the widget is realized there is no GDK window, and the
// outer position is the best answer available.
Result<framework::PhysicalPosition> GtkWindowImpl::inner_position() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return outer_position();
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  return framework::PhysicalPosition{x * scale_, y * scale_};
}

Result<framework::PhysicalSize> GtkWindowImpl::inner_size() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  return framework::PhysicalSize{width * scale_, height * scale_};
}

// The frame extents include the decorations of the window manager where it reports them. Without a
// GDK window the inner size stands in.
Result<framework::PhysicalSize> GtkWindowImpl::outer_size() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return inner_size();
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  return framework::PhysicalSize{frame.width * scale_, frame.height * scale_};
}

Result<double> GtkWindowImpl::scale_factor() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  return static_cast<double>(scale_);
}

Result<std::string> GtkWindowImpl::title() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  const char* text = gtk_window_get_title(window_);
  return std::string(text ? text : "");
}

// Tries the monitor under the window, or the primary one while there is no GDK window yet, and
// then the first monitor, because some displays name no primary. With no monitor at all the result
// is a success holding an empty optional, not an error.
Result<std::optional<framework::Monitor>> GtkWindowImpl::current_monitor() const {
  if (auto ok = check(); !ok) return framework::fail(ok.error());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::optional<framework::Monitor>{};
  return std::optional<framework::Monitor>{monitor_info(monitor)};
}

// Takes the same path as the window manager's close button, so a hook may prevent it; `destroy()`
// does not ask.
Result<void> GtkWindowImpl::close() {
  if (auto ok = check(); !ok) return ok;
  request_close();
  return {};
}

Result<void> GtkWindowImpl::destroy() {
  if (auto ok = check(); !ok) return ok;
  gtk_widget_destroy(GTK_WIDGET(window_));  // on_destroy does the bookkeeping
  return {};
}

// The event is passed by reference, so what `on_window_event` writes into it, such as
// `close_prevented`, is seen by `after_window_event` and by the caller. If the registry is gone
// the event is dropped.
void GtkWindowImpl::raise(WindowEvent& event) {
  auto registry = registry_.lock();
  if (!registry) return;
  // The hook may drop the registry's reference (a destroy); keep this object alive meanwhile.
  auto keep = shared_from_this();
  if (registry->on_window_event) registry->on_window_event(*this, event);
  if (registry->after_window_event) registry->after_window_event(label_, event);
}

void GtkWindowImpl::request_close() {
  WindowEvent event;
  event.kind = WindowEventKind::CloseRequested;
  // The guard in `raise` ends when it returns, yet `window_` is still read afterwards, so this
  // function needs a reference of its own.
  auto keep = shared_from_this();
  raise(event);
  // `window_` is tested again because the hook may already have destroyed the window itself.
  if (!event.close_prevented && window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWindowImpl*>(self)->request_close();
  // TRUE stops GTK's default handler, which would destroy the window even when a hook had
  // prevented the close.
  return TRUE;  // we destroy it ourselves when nobody kept it
}

// The one place where a live window is taken apart, whether through `destroy()`, `request_close`
// or GTK itself. State is cleared before the hooks run, so they see a window that is no longer
// alive and is absent from the registry.
void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  // GTK may emit "destroy" more than once for a widget; a null `window_` means the work is done.
  if (!self->window_) return;
  // Erasing the map entry below may drop the last other reference, and `self` is still used after
  // that.
  auto keep = self->shared_from_this();
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
  self->web_view_->detach();
  auto registry = self->registry_.lock();
  if (!registry) return;
  // Erases by identity as well as by label, so another window registered under the same label
  // keeps its entry.
  if (auto it = registry->windows.find(self->label_); it != registry->windows.end() && it->second.get() == self) {
    registry->windows.erase(it);
  }
  if (registry->on_view_gone) registry->on_view_gone(self->label_);
  WindowEvent event;
  event.kind = WindowEventKind::Destroyed;
  // Calls the hook directly and not through `raise`, so `after_window_event` does not run for
  // Destroyed.
  if (registry->on_window_event) registry->on_window_event(*self, event);
}

// GTK sends one configure event for moves and resizes alike, so the last values decide which event
// to raise, and a repeat raises neither. The comparison is in physical pixels: 800x600 at scale 2
// is 1600x1200, and the same logical size at scale 1 counts as a resize. The new value is stored
// before `raise`, so a nested configure event compares with it.
gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  const framework::PhysicalSize size{event->width * self->scale_, event->height * self->scale_};
  const framework::PhysicalPosition position{event->x * self->scale_, event->y * self->scale_};
  if (size.width != self->last_size_.width || size.height != self->last_size_.height) {
    self->last_size_ = size;
    WindowEvent resized;
    resized.kind = WindowEventKind::Resized;
    resized.size = size;
    self->raise(resized);
  }
  if (self->window_ && (position.x != self->last_position_.x || position.y != self->last_position_.y)) {
    self->last_position_ = position;
    WindowEvent moved;
    moved.kind = WindowEventKind::Moved;
    moved.position = position;
    self->raise(moved);
  }
  return FALSE;
}

// The cached flags feed `is_minimized`, `is_fullscreen` and `edge_at`. FALSE lets GTK's own
// handling go on.
gboolean GtkWindowImpl::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  self->state_ = event->new_window_state;
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_in(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  self->focused_ = true;
  gtk_window_set_urgency_hint(self->window_, FALSE);
  WindowEvent event;
  event.kind = WindowEventKind::Focused;
  event.focused = true;
  self->raise(event);
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_out(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  self->focused_ = false;
  // The release may go to another window once the focus is lost; a flag left set would let
  // `start_dragging` begin a drag with no button held.
  self->button_down_ = false;
  WindowEvent event;
  event.kind = WindowEventKind::Focused;
  event.focused = false;
  self->raise(event);
  return FALSE;
}

void GtkWindowImpl::on_scale(GObject*, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  if (!self->window_) return;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
  if (scale == self->scale_) return;
  self->scale_ = scale;
  WindowEvent event;
  event.kind = WindowEventKind::ScaleFactorChanged;
  event.scale_factor = scale;
  self->raise(event);
}

// Finds the resize edge under a point, or nothing when the window has a frame, cannot be resized,
// or is maximized or fullscreen. In an 800x600 window the right strip starts at x = 795, so (794,
// 300) is no edge and (795, 300) is east.
std::optional<GdkWindowEdge> GtkWindowImpl::edge_at(double x, double y) const {
  if (!window_ || !frameless_ || !resizable_) return std::nullopt;
  if (state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return std::nullopt;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  const bool left = x < kResizeBorder;
  const bool right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder;
  const bool bottom = y >= height - kResizeBorder;
  // Corners come before sides, since a corner point satisfies both tests: in 800x600, (2, 598) is
  // left and bottom and gives south-west, where the side tests alone would give south.
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

gboolean GtkWindowImpl::on_press(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  // Copied because GDK owns the event only for the length of the signal. Any button is recorded,
  // but not the extra double and triple click events, which follow an ordinary press.
  if (event->type == GDK_BUTTON_PRESS) self->last_press_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // A press on the border goes to the window manager as a resize and leaves `button_down_` alone,
  // so it cannot also start a move drag.
  if (auto edge = self->edge_at(event->x, event->y)) {
    gtk_window_begin_resize_drag(self->window_, *edge, static_cast<int>(event->button), static_cast<int>(event->x_root),
                                 static_cast<int>(event->y_root), event->time);
    return TRUE;  // the page never sees a press on the resize border
  }
  // Kept for `start_dragging`, which the page requests later, when this event is gone. Root
  // coordinates are used because the window manager expects them.
  self->button_down_ = true;
  self->press_button_ = event->button;
  self->press_root_x_ = event->x_root;
  self->press_root_y_ = event->y_root;
  self->press_time_ = event->time;
  return FALSE;
}

// Only the primary button ends the remembered press; releasing another one while it is held
// changes nothing.
gboolean GtkWindowImpl::on_release(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
  if (event->button == GDK_BUTTON_PRIMARY) static_cast<GtkWindowImpl*>(self_ptr)->button_down_ = false;
  return FALSE;
}

gboolean GtkWindowImpl::on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  auto edge = self->edge_at(event->x, event->y);
  if (!edge) return FALSE;  // the page sets its own cursor
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // The previous cursor can be released first because the GDK window holds its own reference to
  // the cursor it shows. The last one is released in the destructor.
  if (self->edge_cursor_) g_object_unref(self->edge_cursor_);
  self->edge_cursor_ = gdk_cursor_new_from_name(gdk_window_get_display(gdk), cursor_name(*edge));
  gdk_window_set_cursor(gdk, self->edge_cursor_);
  // TRUE keeps the motion from WebKit, which would otherwise set the page's cursor over the resize
  // cursor.
  return TRUE;
}

}  // namespace zuvi::platform::gtk

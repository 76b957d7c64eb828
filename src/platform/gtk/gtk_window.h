#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/window.h"
#include "platform/gtk/gtk_registry.h"
#include "platform/gtk/gtk_web_view.h"

namespace zuvi::platform::gtk {

// A GtkWindow holding one web view. Frameless windows get edge resizing here, since without
// decorations the window manager offers no border to grab.
class GtkWindowImpl final : public framework::Window, public std::enable_shared_from_this<GtkWindowImpl> {
public:
  GtkWindowImpl(const framework::WindowOptions& options, std::weak_ptr<GtkRegistry> registry);
  ~GtkWindowImpl() override;

  // Builds the widgets and starts loading; separate from the constructor so signal handlers
  // can already find the window in the registry.
  void realize(const framework::WindowOptions& options, const std::string& url);

  const std::string& label() const override { return label_; }
  bool alive() const override { return window_ != nullptr; }
  std::shared_ptr<framework::WebView> web_view() const override { return web_view_; }

  framework::Result<void> show() override;
  framework::Result<void> hide() override;
  framework::Result<void> set_focus() override;
  framework::Result<void> minimize() override;
  framework::Result<void> unminimize() override;
  framework::Result<void> maximize() override;
  framework::Result<void> unmaximize() override;
  framework::Result<void> toggle_maximize() override;
  framework::Result<void> set_fullscreen(bool fullscreen) override;
  framework::Result<void> set_always_on_top(bool on_top) override;
  framework::Result<void> request_user_attention() override;
  framework::Result<void> start_dragging() override;
  framework::Result<bool> is_visible() const override;
  framework::Result<bool> is_focused() const override;
  framework::Result<bool> is_minimized() const override;
  framework::Result<bool> is_maximized() const override;
  framework::Result<bool> is_fullscreen() const override;
  framework::Result<void> set_position(framework::LogicalPosition position) override;
  framework::Result<void> set_size(framework::LogicalSize size) override;
  framework::Result<void> set_min_size(std::optional<framework::LogicalSize> size) override;
  framework::Result<framework::PhysicalPosition> outer_position() const override;
  framework::Result<framework::PhysicalPosition> inner_position() const override;
  framework::Result<framework::PhysicalSize> inner_size() const override;
  framework::Result<framework::PhysicalSize> outer_size() const override;
  framework::Result<double> scale_factor() const override;
  framework::Result<std::string> title() const override;
  framework::Result<std::optional<framework::Monitor>> current_monitor() const override;
  framework::Result<void> close() override;
  framework::Result<void> destroy() override;

  GtkWindow* gtk_window() const { return window_; }
  // The primary button pressed on this window's page and not yet released (0: none).
  guint held_button() const { return button_down_ ? press_button_ : 0; }
  // The window manager took the pointer over: no release will reach this window.
  void forget_press() { button_down_ = false; }
  // The page's last pointer press of any button (null before the first): a popup menu the page
  // opens in answer takes its pointer grab for that press.
  const GdkEvent* last_press() const { return last_press_.get(); }

private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);

  void raise(framework::WindowEvent& event);
  // Runs the close request through the hook; destroys the window unless prevented.
  void request_close();
  std::optional<GdkWindowEdge> edge_at(double x, double y) const;
  framework::Result<void> check() const;

  std::string label_;
  std::weak_ptr<GtkRegistry> registry_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  std::shared_ptr<GtkWebViewImpl> web_view_;
  bool frameless_ = false;
  bool resizable_ = true;
  GdkWindowState state_ = GdkWindowState(0);
  bool focused_ = false;
  int scale_ = 1;
  framework::PhysicalSize last_size_;
  framework::PhysicalPosition last_position_;
  // The last primary-button press on the page, for a move drag the page asks for.
  bool button_down_ = false;
  guint press_button_ = 0;
  double press_root_x_ = 0;
  double press_root_y_ = 0;
  guint32 press_time_ = 0;
  struct FreeEvent {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };
  std::unique_ptr<GdkEvent, FreeEvent> last_press_;
  GdkCursor* edge_cursor_ = nullptr;
};

}  // namespace zuvi::platform::gtk

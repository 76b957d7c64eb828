/*
 * Puts tray icons on the desktop through one of two backends, chosen anew for each icon. The
 * create call checks the id and image, builds a pixbuf and a menu, asks the session bus which
 * backend applies, and wraps the result in an IndicatorIcon or a StatusIcon kept in a map by id.
 * Both wrappers own a MenuState, whose address is the user data of the menu's signals, so it has
 * to live as long as the menu can fire them. Menu choices reach the application as entry ids;
 * button events reach it only through StatusIcon.
 */
#include "platform/gtk/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <system_error>

#include "platform/gtk/compat.h"
#include "platform/gtk/glib_handles.h"

namespace zuvi::platform::gtk {

namespace {

// The menu both tray kinds show; items report their id.
struct MenuState {
  framework::TrayMenuHandler on_menu;
  // Called by StatusIcon alone; an IndicatorIcon carries it without running it.
  framework::TrayIconHandler on_icon;
  GtkWidget* menu = nullptr;
  // Keyed by widget, so two entries with the same id both work and report that id.
  std::map<GtkWidget*, std::string> ids;
};

void on_item(GtkMenuItem* item, gpointer data) {
  auto* state = static_cast<MenuState*>(data);
  auto it = state->ids.find(GTK_WIDGET(item));
  if (it != state->ids.end() && state->on_menu) state->on_menu(it->second);
}

// The signals get the raw MenuState pointer. Moving the unique_ptr into an icon later leaves the
// object at the same address, so the pointer stays valid.
std::unique_ptr<MenuState> build_menu(const framework::TrayOptions& options, framework::TrayMenuHandler on_menu,
                                      framework::TrayIconHandler on_icon) {
  auto state = std::make_unique<MenuState>();
  state->on_menu = std::move(on_menu);
  state->on_icon = std::move(on_icon);
  state->menu = gtk_menu_new();
  // A new menu has a floating reference; sinking it makes it ours, and the icon's destructor gives
  // it back.
  g_object_ref_sink(state->menu);
  for (const auto& entry : options.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    gtk_widget_set_sensitive(item, entry.enabled);
    state->ids[item] = entry.id;
    g_signal_connect(item, "activate", G_CALLBACK(&on_item), state.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(state->menu), item);
  }
  gtk_widget_show_all(state->menu);
  return state;
}

// Expects pixels already checked by create: four bytes each, rows without padding. A 32 pixel wide
// image has a row stride of 128 bytes.
GObjectPtr<GdkPixbuf> pixbuf_from(const framework::RgbaImage& image) {
  auto* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
  // g_bytes_new copied the pixels and the pixbuf holds its own reference to the copy, so neither
  // the caller's image nor this reference is needed any longer.
  g_bytes_unref(bytes);
  return pixbuf;
}

class IndicatorIcon final : public framework::TrayIcon {
public:
  IndicatorIcon(std::string id, AppIndicator* indicator, std::unique_ptr<MenuState> menu)
      : id_(std::move(id)), indicator_(indicator), menu_(std::move(menu)) {}
  ~IndicatorIcon() override {
    // Hides the icon first, so it goes away even if something else still holds a reference to the
    // indicator.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    g_object_unref(menu_->menu);
  }
  const std::string& id() const override { return id_; }
  framework::Result<void> set_visible(bool visible) override {
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return {};
  }
  framework::Result<void> set_tooltip(const std::string& tooltip) override {
    // The tooltip text is passed on as the indicator's title.
    app_indicator_set_title(indicator_, tooltip.c_str());
    return {};
  }

private:
  std::string id_;
  AppIndicator* indicator_;
  std::unique_ptr<MenuState> menu_;
};

ZUVI_BEGIN_IGNORE_GTK_DEPRECATIONS
class StatusIcon final : public framework::TrayIcon {
public:
  StatusIcon(std::string id, GtkStatusIcon* icon, std::unique_ptr<MenuState> menu, bool menu_on_left)
      : id_(std::move(id)), icon_(icon), menu_(std::move(menu)), menu_on_left_(menu_on_left) {
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIcon::on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIcon::on_button), this);
  }
  ~StatusIcon() override {
    // The handlers carry a raw `this`, so they must be gone before the object is, whoever else
    // still references the GtkStatusIcon.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    g_object_unref(menu_->menu);
  }
  const std::string& id() const override { return id_; }
  framework::Result<void> set_visible(bool visible) override {
    gtk_status_icon_set_visible(icon_, visible);
    return {};
  }
  framework::Result<void> set_tooltip(const std::string& tooltip) override {
    gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
    return {};
  }

private:
  // Serves both press and release. GDK sends a double click as press, release, press, double
  // press, release, so the handler hears four Click events with one DoubleClick before the last.
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIcon*>(data);
    framework::TrayIconEvent out;
    // Any button other than primary and secondary is reported as Middle.
    out.button = event->button == GDK_BUTTON_PRIMARY     ? framework::MouseButton::Left
                 : event->button == GDK_BUTTON_SECONDARY ? framework::MouseButton::Right
                                                         : framework::MouseButton::Middle;
    if (event->type == GDK_2BUTTON_PRESS) {
      out.kind = framework::TrayIconEventKind::DoubleClick;
      out.released = false;
    } else if (event->type == GDK_3BUTTON_PRESS) {
      // The presses that make up a triple click were already reported one by one.
      return FALSE;
    } else {
      out.kind = framework::TrayIconEventKind::Click;
      out.released = event->type == GDK_BUTTON_RELEASE;
    }
    const bool opens_menu = out.button == framework::MouseButton::Right ||
                            (self->menu_on_left_ && out.button == framework::MouseButton::Left);
    // Opens on release only: a right click reports its press without a menu, then its release with
    // one. The icon handler hears the click either way.
    if (opens_menu && out.kind == framework::TrayIconEventKind::Click && out.released) {
      gtk_menu_popup_at_pointer(GTK_MENU(self->menu_->menu), reinterpret_cast<GdkEvent*>(event));
    }
    if (self->menu_->on_icon) self->menu_->on_icon(out);
    return TRUE;
  }

  std::string id_;
  GtkStatusIcon* icon_;
  std::unique_ptr<MenuState> menu_;
  bool menu_on_left_;
};
ZUVI_END_IGNORE_GTK_DEPRECATIONS

}  // namespace

GtkTrayManager::GtkTrayManager(std::filesystem::path icon_dir) : icon_dir_(std::move(icon_dir)) {}

GtkTrayManager::~GtkTrayManager() = default;

// Asks the bus daemon whether the watcher name has an owner. It blocks the caller, the query
// itself for at most 1000 ms; no bus, an error or a timeout counts as absent, which leads create
// to GtkStatusIcon.
bool GtkTrayManager::status_notifier_host_present() {
  GErrorPtr error;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean present = FALSE;
  g_variant_get(reply, "(b)", &present);
  g_variant_unref(reply);
  return present;
}

framework::Result<std::shared_ptr<framework::TrayIcon>> GtkTrayManager::create(const framework::TrayOptions& options,
                                                                              framework::TrayMenuHandler on_menu,
                                                                              framework::TrayIconHandler on_icon) {
  if (icons_.contains(options.id)) {
    return framework::fail(framework::Error::invalid("tray icon " + options.id + " already exists"));
  }
  const auto& image = options.icon;
  // The sign checks come first because a negative size would turn huge in the cast; multiplying as
  // size_t avoids int overflow. A 22 by 22 image needs exactly 1936 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return framework::fail(framework::Error::invalid("tray icon image is not width * height * 4 bytes of RGBA"));
  }
  auto pixbuf = pixbuf_from(image);
  auto menu = build_menu(options, std::move(on_menu), std::move(on_icon));
  std::shared_ptr<framework::TrayIcon> icon;

  if (status_notifier_host_present()) {
    std::error_code ignored;
    // An error here can be ignored: if the folder is unusable, the save below fails and reports
    // it.
    std::filesystem::create_directories(icon_dir_, ignored);
    const std::string name = "zuvi-tray-" + options.id;
    const auto file = icon_dir_ / (name + ".png");
    GErrorPtr error;
    if (!gdk_pixbuf_save(pixbuf.get(), file.c_str(), "png", error.out(), nullptr)) {
      return framework::fail(framework::Error::io("cannot write the tray icon: " + error.message()));
    }
    AppIndicator* indicator =
        app_indicator_new(options.id.c_str(), name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    // The indicator finds its image by name in this folder: id "main" gives the name
    // "zuvi-tray-main" and the file "zuvi-tray-main.png", which is already written by now.
    app_indicator_set_icon_theme_path(indicator, icon_dir_.c_str());
    app_indicator_set_icon_full(indicator, name.c_str(), options.tooltip.c_str());
    app_indicator_set_title(indicator, options.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu->menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    icon = std::make_shared<IndicatorIcon>(options.id, indicator, std::move(menu));
  } else {
    ZUVI_BEGIN_IGNORE_GTK_DEPRECATIONS
    GtkStatusIcon* status = gtk_status_icon_new_from_pixbuf(pixbuf.get());
    gtk_status_icon_set_tooltip_text(status, options.tooltip.c_str());
    gtk_status_icon_set_title(status, options.tooltip.c_str());
    gtk_status_icon_set_visible(status, TRUE);
    ZUVI_END_IGNORE_GTK_DEPRECATIONS
    icon = std::make_shared<StatusIcon>(options.id, status, std::move(menu), options.menu_on_left_click);
  }
  // The map shares ownership with the caller, so the icon stays in the tray even if the returned
  // pointer is dropped.
  icons_.emplace(options.id, icon);
  return icon;
}

std::shared_ptr<framework::TrayIcon> GtkTrayManager::get(std::string_view id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

// Drops only the manager's reference. The id is free at once, but the icon disappears when the
// last outside holder lets go; an unknown id does nothing.
void GtkTrayManager::remove(std::string_view id) {
  if (auto it = icons_.find(id); it != icons_.end()) icons_.erase(it);
}

}  // namespace zuvi::platform::gtk

/*
 * Holds, as compile-time data, what can be granted to pages. Each group has an array of command
 * names, an array with the permissions of its default set, and a list of sets pointing to the
 * latter; one table at the end joins them under the group's names. The structs only view these
 * arrays, which works because they are constants that live as long as the program. The arrays are
 * linked by spelling alone, so renaming a command means changing its permission too. A command
 * absent from its group's default set is not covered by granting "default".
 */
#pragma once

#include <array>
#include <span>
#include <string_view>

// The permission tables of the framework's command groups and plugins: every command a group
// offers, each reachable through the permission "allow-" + its name with hyphens for
// underscores, and the named sets of permissions ("default"). Resolved against the grant at
// compile time (resolved_commands.h).

namespace zuvi::context::permissions {

// The permissions are spelled in their "allow-" form, not as command names. The span does not own
// them, so it must point to an array with static storage, like those below.
struct PermissionSet {
  std::string_view name;
  std::span<const std::string_view> permissions;
};

// The two names differ for the core groups: a grant says "core:window", while a call says
// "plugin:window|show". For the other plugins both are the same text. Both fields are string
// views, so swapping them still compiles.
struct PermissionTable {
  std::string_view key;            // how a grant names the table: "core:window", "notification"
  std::string_view command_group;  // the group in a command's full name: "plugin:<group>|<command>"
  std::span<const std::string_view> commands;
  std::span<const PermissionSet> sets;
};

// The array size is written out by hand here and below. One name too many does not compile, but
// removing a name without lowering the number leaves an empty name at the end.
inline constexpr std::array<std::string_view, 11> k_core_app_commands{
    "bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
    "framework_version", "default_window_icon", "set_app_theme", "app_show", "app_hide",
};
// Leaves out default_window_icon, set_app_theme, app_show and app_hide, so granting the default
// set does not let a page change the theme or show and hide the application.
inline constexpr std::array<std::string_view, 7> k_core_app_default{
    "allow-bundle-type", "allow-identifier", "allow-name", "allow-register-listener",
    "allow-remove-listener", "allow-version", "allow-framework-version",
};
// From the outside in, the braces open the std::array, the plain array inside it and one
// PermissionSet. A second named set would be another element and a size of 2.
inline constexpr std::array<PermissionSet, 1> k_core_app_sets{{{"default", k_core_app_default}}};

inline constexpr std::array<std::string_view, 4> k_core_event_commands{
    "emit", "emit_to", "listen", "unlisten",
};
// Covers the whole group. The change of spelling shows in emit_to, whose permission is
// "allow-emit-to".
inline constexpr std::array<std::string_view, 4> k_core_event_default{
    "allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten",
};
inline constexpr std::array<PermissionSet, 1> k_core_event_sets{{{"default", k_core_event_default}}};

// Command names need to be unique only within their group: "new" is also a menu and a tray
// command, told apart by the full names "plugin:image|new", "plugin:menu|new" and
// "plugin:tray|new".
inline constexpr std::array<std::string_view, 5> k_core_image_commands{
    "from_bytes", "from_path", "new", "rgba", "size",
};
inline constexpr std::array<std::string_view, 5> k_core_image_default{
    "allow-from-bytes", "allow-from-path", "allow-new", "allow-rgba", "allow-size",
};
inline constexpr std::array<PermissionSet, 1> k_core_image_sets{{{"default", k_core_image_default}}};

// set_as_window_menu and set_as_windows_menu_for_nsapp are two separate commands; mind the extra
// "s" when editing either list.
inline constexpr std::array<std::string_view, 22> k_core_menu_commands{
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
    "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled", "set_icon", "set_text", "text",
};
// Repeats all 22 commands as permissions, so a command added above stays outside the default set
// until it is added here as well.
inline constexpr std::array<std::string_view, 22> k_core_menu_default{
    "allow-append", "allow-create-default", "allow-get", "allow-insert", "allow-is-checked",
    "allow-is-enabled", "allow-items", "allow-new", "allow-popup", "allow-prepend", "allow-remove",
    "allow-remove-at", "allow-set-accelerator", "allow-set-as-app-menu",
    "allow-set-as-help-menu-for-nsapp", "allow-set-as-window-menu",
    "allow-set-as-windows-menu-for-nsapp", "allow-set-checked", "allow-set-enabled", "allow-set-icon",
    "allow-set-text", "allow-text",
};
inline constexpr std::array<PermissionSet, 1> k_core_menu_sets{{{"default", k_core_menu_default}}};

inline constexpr std::array<std::string_view, 8> k_core_path_commands{
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
    "resolve_directory",
};
// Covers the whole group. "allow-resolve" does not extend to resolve_directory, which has a
// permission of its own; a permission stands for one command, not for a prefix.
inline constexpr std::array<std::string_view, 8> k_core_path_default{
    "allow-basename", "allow-dirname", "allow-extname", "allow-is-absolute", "allow-join",
    "allow-normalize", "allow-resolve", "allow-resolve-directory",
};
inline constexpr std::array<PermissionSet, 1> k_core_path_sets{{{"default", k_core_path_default}}};

inline constexpr std::array<std::string_view, 1> k_core_resources_commands{
    "close",
};
// Allows "plugin:resources|close" only. The window group has its own close command, which its
// default set leaves out.
inline constexpr std::array<std::string_view, 1> k_core_resources_default{
    "allow-close",
};
inline constexpr std::array<PermissionSet, 1> k_core_resources_sets{{{"default", k_core_resources_default}}};

inline constexpr std::array<std::string_view, 11> k_core_tray_commands{
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
};
// Covers the whole group, the commands that create and remove tray icons included.
inline constexpr std::array<std::string_view, 11> k_core_tray_default{
    "allow-get-by-id", "allow-new", "allow-remove-by-id", "allow-set-icon",
    "allow-set-icon-as-template", "allow-set-menu", "allow-set-show-menu-on-left-click",
    "allow-set-temp-dir-path", "allow-set-title", "allow-set-tooltip", "allow-set-visible",
};
inline constexpr std::array<PermissionSet, 1> k_core_tray_sets{{{"default", k_core_tray_default}}};

inline constexpr std::array<std::string_view, 14> k_core_webview_commands{
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
    "create_webview", "create_webview_window", "set_webview_size", "set_webview_position",
    "set_webview_focus", "set_webview_zoom", "webview_close", "reparent", "print",
    "clear_all_browsing_data",
};
// Holds the first four of the 14 commands: the three queries and the developer tools toggle.
// Creating, closing, moving, resizing, zooming or printing a web view and clearing browsing data
// each need their own permission in the grant.
inline constexpr std::array<std::string_view, 4> k_core_webview_default{
    "allow-get-all-webviews", "allow-internal-toggle-devtools", "allow-webview-position",
    "allow-webview-size",
};
inline constexpr std::array<PermissionSet, 1> k_core_webview_sets{{{"default", k_core_webview_default}}};

// The names are not in alphabetical order. CapabilityGrant finds commands by binary search, so the
// order it needs has to come from the resolved table and cannot be taken from here.
inline constexpr std::array<std::string_view, 67> k_core_window_commands{
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
    "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
    "primary_monitor", "scale_factor", "theme", "title", "close", "minimize", "set_fullscreen",
    "set_position", "start_dragging", "toggle_maximize", "unminimize", "set_focus", "create", "destroy",
    "hide", "show", "maximize", "unmaximize", "center", "set_size", "set_min_size", "set_max_size",
    "set_title", "set_decorations", "set_shadow", "set_always_on_top", "set_always_on_bottom",
    "set_resizable", "set_maximizable", "set_minimizable", "set_closable", "set_skip_taskbar",
    "set_icon", "set_cursor_icon", "set_cursor_grab", "set_cursor_visible", "set_cursor_position",
    "set_ignore_cursor_events", "set_content_protected", "set_progress_bar", "set_enabled",
    "request_user_attention", "start_resize_dragging", "set_background_color", "set_theme",
};
// Matches the first 26 commands above, up to title; the other 41, from close onwards, must be
// granted one by one. The two maximize toggles are easily confused: internal_toggle_maximize is in
// this set, toggle_maximize is not.
inline constexpr std::array<std::string_view, 26> k_core_window_default{
    "allow-available-monitors", "allow-current-monitor", "allow-cursor-position",
    "allow-get-all-windows", "allow-inner-position", "allow-inner-size",
    "allow-internal-toggle-maximize", "allow-is-always-on-top", "allow-is-closable",
    "allow-is-decorated", "allow-is-enabled", "allow-is-focused", "allow-is-fullscreen",
    "allow-is-maximizable", "allow-is-maximized", "allow-is-minimizable", "allow-is-minimized",
    "allow-is-resizable", "allow-is-visible", "allow-monitor-from-point", "allow-outer-position",
    "allow-outer-size", "allow-primary-monitor", "allow-scale-factor", "allow-theme", "allow-title",
};
inline constexpr std::array<PermissionSet, 1> k_core_window_sets{{{"default", k_core_window_default}}};

inline constexpr std::array<std::string_view, 16> k_notification_commands{
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
    "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
    "register_action_types", "register_listener", "remove_active", "request_permission", "show",
};
// Covers the whole group, so one "default" lets a page ask for permission, show notifications and
// manage channels. Its "allow-register-listener" is separate from the one in the app group.
inline constexpr std::array<std::string_view, 16> k_notification_default{
    "allow-batch", "allow-cancel", "allow-check-permissions", "allow-create-channel",
    "allow-delete-channel", "allow-get-active", "allow-get-pending", "allow-is-permission-granted",
    "allow-list-channels", "allow-notify", "allow-permission-state", "allow-register-action-types",
    "allow-register-listener", "allow-remove-active", "allow-request-permission", "allow-show",
};
inline constexpr std::array<PermissionSet, 1> k_notification_sets{{{"default", k_notification_default}}};

inline constexpr std::array<std::string_view, 4> k_deep_link_commands{
    "get_current", "register", "unregister", "is_registered",
};
// Lets a page read the current link only. Registering or unregistering a scheme, and asking
// whether one is registered, stay outside the set.
inline constexpr std::array<std::string_view, 1> k_deep_link_default{
    "allow-get-current",
};
inline constexpr std::array<PermissionSet, 1> k_deep_link_sets{{{"default", k_deep_link_default}}};

inline constexpr std::array<std::string_view, 5> k_dialog_commands{
    "open", "save", "message", "ask", "confirm",
};
// Covers the whole group. "allow-open" here means "plugin:dialog|open"; the shell group's
// permission of the same name belongs to "plugin:shell|open".
inline constexpr std::array<std::string_view, 5> k_dialog_default{
    "allow-open", "allow-save", "allow-message", "allow-ask", "allow-confirm",
};
inline constexpr std::array<PermissionSet, 1> k_dialog_sets{{{"default", k_dialog_default}}};

inline constexpr std::array<std::string_view, 5> k_shell_commands{
    "execute", "spawn", "stdin_write", "kill", "open",
};
// Only open is included. The commands that start a process, write to its input or kill it are left
// to explicit permissions, so adding them here would widen every grant that names this default
// set.
inline constexpr std::array<std::string_view, 1> k_shell_default{
    "allow-open",
};
inline constexpr std::array<PermissionSet, 1> k_shell_sets{{{"default", k_shell_default}}};

inline constexpr std::array<std::string_view, 4> k_updater_commands{
    "check", "download", "install", "download_and_install",
};
// Covers the whole group. download_and_install is listed beside its two halves because it is a
// command of its own, which "allow-download" and "allow-install" together would not permit.
inline constexpr std::array<std::string_view, 4> k_updater_default{
    "allow-check", "allow-download", "allow-install", "allow-download-and-install",
};
inline constexpr std::array<PermissionSet, 1> k_updater_sets{{{"default", k_updater_default}}};

// The shell's start-up splash view: a window's page asks for it, the view's page says it ended.
inline constexpr std::array<std::string_view, 2> k_startup_splash_commands{
    "show", "ended",
};
// "ended" is left out because it belongs to the splash view's page, whose calls
// CapabilityGrant::allows checks against a separate command list before it looks at window
// patterns.
inline constexpr std::array<std::string_view, 1> k_startup_splash_default{
    "allow-show",
};
inline constexpr std::array<PermissionSet, 1> k_startup_splash_sets{{{"default", k_startup_splash_default}}};

// A row gives the grant key, the call group, the commands and the sets, in that order. A new group
// needs its arrays, a row here and a higher array size; without the row its arrays have no effect
// through this table. Names are hyphenated in the text even where the constants use underscores,
// as in "plugin:deep-link|get_current".
inline constexpr std::array<PermissionTable, 15> kTables{{
    {"core:app", "app", k_core_app_commands, k_core_app_sets},
    {"core:event", "event", k_core_event_commands, k_core_event_sets},
    {"core:image", "image", k_core_image_commands, k_core_image_sets},
    {"core:menu", "menu", k_core_menu_commands, k_core_menu_sets},
    {"core:path", "path", k_core_path_commands, k_core_path_sets},
    {"core:resources", "resources", k_core_resources_commands, k_core_resources_sets},
    {"core:tray", "tray", k_core_tray_commands, k_core_tray_sets},
    {"core:webview", "webview", k_core_webview_commands, k_core_webview_sets},
    {"core:window", "window", k_core_window_commands, k_core_window_sets},
    {"notification", "notification", k_notification_commands, k_notification_sets},
    {"deep-link", "deep-link", k_deep_link_commands, k_deep_link_sets},
    {"dialog", "dialog", k_dialog_commands, k_dialog_sets},
    {"shell", "shell", k_shell_commands, k_shell_sets},
    {"updater", "updater", k_updater_commands, k_updater_sets},
    {"startup-splash", "startup-splash", k_startup_splash_commands, k_startup_splash_sets},
}};

}  // namespace zuvi::context::permissions

#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "framework/native_view_host.h"

namespace zuvi::platform::gtk {

class GtkWindowManager;

// Child WebKitWebViews placed in a GtkOverlay over the page of a window. Views of one data
// folder share a web context (storage, cookies, caches) for the host's life. Ephemeral views of
// one folder share an in-memory one only while any of them is open: each view holds its
// context, the host only remembers it, so it is dropped with the last view and whatever they
// stored is gone; the next ephemeral view starts empty.
class GtkNativeViewHost final : public framework::NativeViewHost {
public:
  // `local_data`: the application's folder for machine-local data ($XDG_DATA_HOME/<app id>).
  // `download_folder`: where the views' downloads go; empty picks the user's download folder.
  GtkNativeViewHost(GtkWindowManager& windows, std::filesystem::path local_data,
                    std::filesystem::path download_folder = {});
  ~GtkNativeViewHost() override;
  GtkNativeViewHost(const GtkNativeViewHost&) = delete;
  GtkNativeViewHost& operator=(const GtkNativeViewHost&) = delete;

  framework::Result<std::unique_ptr<framework::ChildWebView>> create_child_view(
      framework::ChildViewOptions options) override;
  framework::Result<std::filesystem::path> local_data_folder() const override;
  std::string engine_description() const override;

private:
  using ContextHandle = std::shared_ptr<WebKitWebContext>;
  ContextHandle context_for(const std::filesystem::path& folder, bool ephemeral);
  ContextHandle new_context(const std::filesystem::path& folder, bool ephemeral);

  GtkWindowManager& windows_;
  std::filesystem::path local_data_;
  // Shared with downloads in flight, which may outlive the host.
  std::shared_ptr<const std::filesystem::path> download_folder_;
  std::map<std::string, ContextHandle> persistent_;
  std::map<std::string, std::weak_ptr<WebKitWebContext>> ephemeral_;
};

}  // namespace zuvi::platform::gtk

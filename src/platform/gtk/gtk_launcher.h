#pragma once

#include "framework/system_services.h"

namespace zuvi::platform::gtk {

// Opens URIs with the user's default handler through GIO.
class GtkLauncher final : public framework::Launcher {
public:
  framework::Result<void> open_uri(const std::string& uri) override;
};

}  // namespace zuvi::platform::gtk

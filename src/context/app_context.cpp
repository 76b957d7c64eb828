/*
 * Checks the built-in configuration and assembles the start-up context from it. Values that can be
 * malformed are parsed into locals first, and the context is filled only after they have passed,
 * so a failure returns an error and no half-built context. Afterwards the frontend kind decides
 * which origins count as the application's own.
 */
#include "context/app_context.h"

#include <fmt/format.h>

#include "framework/ipc/page_origin.h"

namespace zuvi::context {

namespace {

using framework::Error;
using framework::fail;

// Accepts http and https only and hands back the origin, not the URL as written, because page
// origins are compared and listed in that form.
framework::Result<std::string> parse_dev_url(std::string_view url) {
  const auto origin = framework::ipc::origin_of(url);
  if (!origin || !(origin->starts_with("http://") || origin->starts_with("https://"))) {
    return fail(Error::invalid(fmt::format("built-in context: invalid development server URL \"{}\"", url)));
  }
  return *origin;
}

}  // namespace

std::vector<std::string> AppContext::app_origins() const {
  std::vector<std::string> origins{std::string(kAppOrigin)};
  if (config.frontend.kind == FrontendKind::DevServer) origins.push_back(dev_server_origin);
  return origins;
}

std::string AppContext::page_origin() const {
  return config.frontend.kind == FrontendKind::DevServer ? dev_server_origin : std::string(kAppOrigin);
}

framework::Result<AppContext> build_app_context(AppConfig config, std::span<const std::string_view> window_patterns) {
  AppContext context;
  const auto version = framework::SemVer::parse(config.identity.version);
  if (!version) return fail(Error::invalid(fmt::format("built-in context: invalid version: \"{}\"", config.identity.version)));
  auto grant = CapabilityGrant::build(window_patterns);
  if (!grant) return fail(Error::invalid("built-in context: " + grant.error().message));
  // Checked for an embedded frontend too, so a malformed URL fails start-up whichever kind is
  // configured.
  auto dev_origin = parse_dev_url(config.frontend.dev_url);
  if (!dev_origin) return fail(std::move(dev_origin.error()));
  // main_window() takes windows.front(), which needs at least one element.
  if (config.windows.empty()) return fail(Error::invalid("built-in context: no window is configured"));

  context.version = std::move(*version);
  context.grant = std::make_shared<const CapabilityGrant>(std::move(*grant));
  context.dev_server_origin = std::move(*dev_origin);
  // Moved only now, since the checks above still read the configuration.
  context.config = std::move(config);
  context.assets = &embedded_assets();
  context.icon = &default_window_icon();
  return context;
}

}  // namespace zuvi::context

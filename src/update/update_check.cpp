/*
 * Answers whether a newer release is on offer, as JSON for the frontend. The command first asks
 * the hooks for the profile and the shell version, then builds an updater for this one call and
 * awaits its check. Failures become error text with a prefix naming the stage; the other outcomes
 * share one answer shape.
 */
#include "update/update_check.h"

#include "update/update_messages.h"
#include "update/updater.h"

namespace zuvi::update {

namespace {

nlohmann::ordered_json check_answer(std::string_view status, const std::string& shell_version,
                                    nlohmann::ordered_json update, nlohmann::ordered_json message) {
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["status"] = status;
  answer["currentVersion"] = shell_version;
  answer["update"] = std::move(update);
  answer["message"] = std::move(message);
  return answer;
}

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  // A missing text becomes an explicit null, so the key is present either way.
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json update_info_json(const state::UpdateRelease& release, const std::string& shell_version) {
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["version"] = release.version;
  info["currentVersion"] = shell_version;
  info["body"] = text_or_null(release.notes);
  // Null both when the release has no date and when its date cannot be rendered.
  info["date"] = text_or_null(release.date ? render_release_date(*release.date) : std::nullopt);
  info["target"] = release.target;
  info["downloadUrl"] = release.download_url;
  return info;
}

framework::Task<CommandResult> desktop_check_update(UpdateContextPtr context) {
  // The reference stays valid across the await below because the coroutine's own `context`
  // parameter keeps the object alive.
  const auto& hooks = context->hooks;
  // Without a profile hook the shell counts as not in development.
  const auto development = hooks.development_profile ? hooks.development_profile() : std::expected<bool, std::string>(false);
  if (!development) co_return std::unexpected(development.error());
  const std::string shell_version = hooks.shell_version ? hooks.shell_version() : std::string();
  if (*development) {
    co_return check_answer("disabled", shell_version, nullptr, std::string(kDisabledInDevelopment));
  }
  if (!hooks.updater) co_return std::unexpected(std::string(kUpdaterInitFailed) + "the updater is not configured");
  auto updater = Updater::create(*hooks.updater);
  if (!updater) co_return std::unexpected(std::string(kUpdaterInitFailed) + updater.error().message);
  auto found = co_await updater->check(context->runtime);
  if (!found) co_return std::unexpected(std::string(kCheckFailed) + found.error().message);
  // Two layers: the outer result is the check's failure, handled above; the inner optional is
  // empty when there is no update.
  if (!*found) co_return check_answer("none", shell_version, nullptr, nullptr);
  co_return check_answer("available", shell_version, update_info_json(**found, shell_version), nullptr);
}

}  // namespace zuvi::update

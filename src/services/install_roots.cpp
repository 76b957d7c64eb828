/*
 * Answers whether an executable path belongs to this installation by comparing text alone: the
 * candidate and each root go through the same normalization first, so separators, case and doubled
 * slashes cannot make them differ.
 */
#include "services/install_roots.h"

#include "framework/ascii_text.h"
#include "state/unicode_text.h"

namespace zuvi::services {

std::vector<std::string> install_roots(const ServiceHost& host) {
  std::vector<std::string> roots;
  if (host.shell_dir) roots.push_back(state::utf8_lossy(host.shell_dir->string()));
  if (host.home_dir) {
    if (auto home = host.home_dir()) roots.push_back(state::utf8_lossy(home->string()));
  }
  return roots;
}

std::string normalize_path_text(std::string_view text) {
  std::string out(state::trim_unicode_whitespace(text));
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  std::string collapsed;
  for (char c : out) {
    // Looks at what was already kept, so a run of any length shrinks to one: "a///b" becomes
    // "a/b".
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed += c;
  }
  // Paths on this platform are case-sensitive bytes, but the comparison is kept
  // case-insensitive (ASCII) as the product defines it.
  return framework::ascii_lower(collapsed);
}

bool path_inside_roots(std::string_view path, const std::vector<std::string>& roots) {
  const std::string p = normalize_path_text(path);
  if (p.empty()) return false;
  for (const auto& root : roots) {
    std::string r = normalize_path_text(root);
    if (r.empty()) continue;
    while (!r.empty() && r.back() == '/') r.pop_back();
    // A root written "/opt/Zuvi/" arrives here as "/opt/zuvi" and matches itself by equality,
    // "/opt/zuvi/bin/x" by prefix.
    if (p == r || p.starts_with(r + "/")) return true;
  }
  return false;
}

}  // namespace zuvi::services

/*
 * Exercises the registry's bookkeeping with empty handles, so no real view is needed. Admission
 * takes two steps: check_capacity yields the owner's generation, and register_view takes that
 * number back along with the handle. Removing a view, disposing a client or invalidating a label
 * then changes what later calls accept, and refusals are compared by their error code.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "native_views/native_view_registry.h"

using namespace zuvi::native_views;

namespace {
NativeViewOwner owner_of(const std::string& label, const std::string& client, const std::string& app = "app") {
  return {label, client, app, ""};
}
// Not null, so the tests can tell a returned handle from nullptr.
NativeViewRef empty_handle() { return std::make_shared<NativeViewHandle>(); }
}  // namespace

TEST(NativeViewRegistry, HoldsAtMost64ViewsOfAllOwnersTogether) {
  NativeViewRegistry registry;
  for (int i = 0; i < 64; ++i) {
    // Alternating labels gives each 32 views, so the refusal after the loop can only come from the
    // shared total.
    const auto owner = owner_of(i % 2 ? "main" : "popout:a", "c");
    ASSERT_TRUE(registry.check_capacity(owner));
    ASSERT_TRUE(registry.register_view(fmt::format("surface-{}", i), owner, empty_handle(), 0));
  }
  EXPECT_EQ(registry.check_capacity(owner_of("main", "c")).error(), "native_view_limit");
  auto refused = registry.register_view("surface-99", owner_of("main", "c"), empty_handle(), 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().first, "native_view_limit");
  EXPECT_NE(refused.error().second, nullptr);  // handed back for the caller to release

  EXPECT_NE(registry.remove("surface-3"), nullptr);
  EXPECT_TRUE(registry.check_capacity(owner_of("main", "c")));
}

TEST(NativeViewRegistry, OwnershipComparesLabelClientAndAppButNotPartition) {
  NativeViewRegistry registry;
  ASSERT_TRUE(registry.register_view("surface-1", {"main", "c", "app", "p1"}, empty_handle(), 0));
  EXPECT_TRUE(registry.find_owned("surface-1", {"main", "c", "app", ""}));
  EXPECT_EQ(registry.find_owned("surface-2", {"main", "c", "app", ""}).error(), "view_closed");
  // Each of these differs from the registered owner in just one compared field, so each field is
  // shown to matter on its own.
  for (const NativeViewOwner& other : {owner_of("popout:a", "c"), owner_of("main", "d"), owner_of("main", "c", "app2")})
    EXPECT_EQ(registry.find_owned("surface-1", other).error(), "view_not_owned");
}

TEST(NativeViewRegistry, DisposedClientsAreRememberedFirstInFirstOutUpTo256) {
  NativeViewRegistry registry;
  ASSERT_TRUE(registry.register_view("surface-1", owner_of("main", "c0"), empty_handle(), 0));
  ASSERT_TRUE(registry.register_view("surface-2", owner_of("popout:a", "c0"), empty_handle(), 0));
  EXPECT_EQ(registry.dispose_client("main", "c0").size(), 1u);  // the same client elsewhere stays
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.check_capacity(owner_of("main", "c0")).error(), "native_view_owner_invalidated");

  // With c0 already remembered, c1 to c255 fill the list to exactly 256 pairs and push nothing
  // out.
  for (int i = 1; i < 256; ++i) registry.dispose_client("main", fmt::format("c{}", i));
  // If the repeat moved c0 to the back, c256 would push out c1 instead and the checks below would
  // fail.
  registry.dispose_client("main", "c0");  // again: keeps its first place at the front
  EXPECT_TRUE(registry.is_disposed("main", "c0"));
  registry.dispose_client("main", "c256");  // the 257th pair pushes the oldest out
  EXPECT_FALSE(registry.is_disposed("main", "c0"));
  EXPECT_TRUE(registry.is_disposed("main", "c1"));
  EXPECT_TRUE(registry.check_capacity(owner_of("main", "c0")));
}

TEST(NativeViewRegistry, InvalidatingAnOwnerTakesItsViewsForgetsItsDisposalsAndStalesItsAdmissions) {
  NativeViewRegistry registry;
  const auto generation = *registry.check_capacity(owner_of("main", "c"));
  ASSERT_TRUE(registry.register_view("surface-1", owner_of("main", "c"), empty_handle(), generation));
  // Another client and app under the same label: invalidation goes by label alone, so it takes
  // this view too and returns two.
  ASSERT_TRUE(registry.register_view("surface-2", owner_of("main", "d", "other"), empty_handle(), generation));
  ASSERT_TRUE(registry.register_view("surface-3", owner_of("popout:a", "c"), empty_handle(), 0));
  registry.dispose_client("main", "x");
  // Taken before the invalidation, this is generation 0. The label then moves to 1, so the late
  // registration is refused although there is room.
  const auto admitted = *registry.check_capacity(owner_of("main", "c"));

  EXPECT_EQ(registry.invalidate_owner("main").size(), 2u);
  EXPECT_EQ(registry.ids(), std::vector<std::string>{"surface-3"});
  EXPECT_EQ(registry.generation("main"), 1u);
  EXPECT_FALSE(registry.is_disposed("main", "x"));
  EXPECT_TRUE(registry.is_stale(owner_of("main", "c"), admitted));
  auto late = registry.register_view("surface-4", owner_of("main", "c"), empty_handle(), admitted);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().first, "native_view_owner_invalidated");
}

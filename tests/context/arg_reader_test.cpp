/*
 * Checks how one command's JSON arguments are read by key and type. A reader is built from a
 * command name and a JSON value, and its getters return either the typed value or an error that
 * carries both the command and the key. The optional getters turn a null or absent key into an
 * empty optional, while the required ones report it, except that json_value accepts null as a
 * value.
 */
#include <gtest/gtest.h>

#include "framework/ipc/arg_reader.h"

namespace {

using zuvi::framework::DialogFilter;
using zuvi::framework::ipc::ArgReader;
using json = nlohmann::json;

// Holds "empty" beside "nothing" so the tests can tell an empty string, which is a valid text,
// from null, which is not.
const json kArgs = json::parse(R"({
  "title": "t", "empty": "", "nothing": null, "x": 12, "y": -3.5, "asText": "5",
  "paths": ["/a", "/b"], "mixed": ["/a", 1],
  "filters": [{"name": "Images", "extensions": ["png", "jpg"]}],
  "badFilters": [{"name": "Images"}], "data": {"k": [1]}
})");

// Gives a marker for success instead of calling error() on a result that has none, so an
// unexpected success shows up as a readable text mismatch.
std::string error_of(const auto& result) { return result ? std::string("<ok>") : result.error().message; }

TEST(ArgReader, ReadsEachKind) {
  const ArgReader r("cmd", kArgs);
  EXPECT_EQ(r.text("title").value(), "t");
  EXPECT_EQ(r.text("empty").value(), "");
  EXPECT_EQ(r.optional_text("title").value(), "t");
  EXPECT_EQ(r.optional_text("nothing").value(), std::nullopt);
  EXPECT_EQ(r.optional_text("absent").value(), std::nullopt);
  EXPECT_EQ(r.number("x").value(), 12.0);
  EXPECT_EQ(r.number("y").value(), -3.5);
  EXPECT_EQ(r.text_list("paths").value(), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(r.optional_filter_list("filters").value(),
            (std::vector<DialogFilter>{{"Images", {"png", "jpg"}}}));
  EXPECT_EQ(r.optional_filter_list("nothing").value(), std::nullopt);
  EXPECT_EQ(r.json_value("data").value(), kArgs["data"]);
  EXPECT_EQ(r.json_value("nothing").value(), json(nullptr));
}

TEST(ArgReader, ErrorsNameCommandAndKey) {
  const ArgReader r("desktop_move_popout", kArgs);
  // The type named last is that of the offending value: "mixed" is a list, but its message says
  // number because the second element is 1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {error_of(r.text("absent")), "invalid args `absent` for command `desktop_move_popout`: missing required key absent"},
      {error_of(r.text("nothing")), "invalid args `nothing` for command `desktop_move_popout`: expected a string, got null"},
      {error_of(r.text("x")), "invalid args `x` for command `desktop_move_popout`: expected a string, got a number"},
      {error_of(r.number("asText")), "invalid args `asText` for command `desktop_move_popout`: expected a number, got a string"},
      {error_of(r.number("nothing")), "invalid args `nothing` for command `desktop_move_popout`: expected a number, got null"},
      {error_of(r.optional_text("x")),
       "invalid args `x` for command `desktop_move_popout`: expected a string or null, got a number"},
      {error_of(r.text_list("mixed")),
       "invalid args `mixed` for command `desktop_move_popout`: expected a list of strings, got a number"},
      {error_of(r.optional_filter_list("badFilters")),
       "invalid args `badFilters` for command `desktop_move_popout`: expected a list of {name, extensions} or null, got an object"},
      {error_of(r.json_value("absent")), "invalid args `absent` for command `desktop_move_popout`: missing required key absent"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ArgReader, NonObjectArgumentsHaveNoKeys) {
  // None of these values has keys, so a required key is an error and an optional one is empty,
  // with no separate error about the shape.
  for (const json& args : {json(nullptr), json::array({1}), json("text")}) {
    const ArgReader r("cmd", args);
    EXPECT_FALSE(r.text("title").has_value());
    EXPECT_EQ(r.optional_text("title").value(), std::nullopt);
  }
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
#include "identical_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "read_as.h"
#include "scaling.h"
#include "shared_names.h"

namespace {

struct event {
  const char *year;
  int month, day;
  const char *text;
};

event_list list_of(const std::vector<event> &events) {
  event_list list;
  for (const event &e : events) list.add(e.year, e.month, e.day, e.text);
  return list;
}

TEST(DropIdentical, KeepsTheFirstOfEachAndTheOrderOfTheRest) {
  struct {
    const char *name;
    std::vector<event> events;
    std::string kept;
    std::size_t dropped;
  } cases[] = {
      {"none", {}, "", 0},
      {"one", {{"1969", 7, 20, "Moon"}}, "7/20 1969 [Moon]\n", 0},
      {"the same three times, among others",
       {{"1969", 7, 20, "Moon"},
        {"1976", 7, 20, "Mars"},
        {"1969", 7, 20, "Moon"},
        {"44 BC", 3, 15, "Ides"},
        {"1969", 7, 20, "Moon"}},
       "7/20 1969 [Moon]\n7/20 1976 [Mars]\n3/15 44 BC [Ides]\n",
       2},
      {"each differs in one thing",
       {{"1969", 7, 20, "Moon"},
        {"1970", 7, 20, "Moon"},
        {"1969", 8, 20, "Moon"},
        {"1969", 7, 21, "Moon"},
        {"1969", 7, 20, "moon"},
        {"1969", 7, 20, "Moon "}},
       "7/20 1969 [Moon]\n7/20 1970 [Moon]\n8/20 1969 [Moon]\n7/21 1969 [Moon]\n"
       "7/20 1969 [moon]\n7/20 1969 [Moon ]\n",
       0},
      {"the same bytes, split otherwise between year and text",
       {{"1969", 7, 20, "1 x"}, {"19691", 7, 20, " x"}, {"1969", 7, 20, "1 x"}},
       "7/20 1969 [1 x]\n7/20 19691 [ x]\n",
       1},
      {"empty texts", {{"1969", 7, 20, ""}, {"1969", 7, 20, ""}}, "7/20 1969 []\n", 1},
  };
  for (const auto &c : cases) {
    event_list events = list_of(c.events);
    EXPECT_EQ(drop_identical(&events), c.dropped) << c.name;
    EXPECT_EQ(shown(events), c.kept) << c.name;
  }
}

// Events kept after one dropped are moved down over its bytes: their
// years and texts, long or short, stay whole, and the list holds the
// bytes of those kept only.
TEST(DropIdentical, KeepsTheTextsOfTheEventsMovedDown) {
  event_list events;
  std::string expected;
  std::size_t kept_bytes = 0;
  for (int i = 0; i < 100; i++) {
    // Every other event is the first again.
    int n = i % 2 == 1 ? 0 : i;
    std::string year = std::to_string(1900 + n), text = std::string(n * 10, 'x') + "!";
    events.add(year, 7, 20, text);
    if (n != i) continue;
    expected += "7/20 " + year + " [" + text + "]\n";
    kept_bytes += year.size() + text.size();
  }
  EXPECT_EQ(drop_identical(&events), 50u);
  EXPECT_EQ(shown(events), expected);
  EXPECT_EQ(events.bytes.size(), kept_bytes);
}

// An import of many identical events costs as much as one of as many
// others, and ten times as many cost no more than about ten times as much.
TEST(DropIdentical, TimeAndMemoryGrowLinearlyWithTheEvents) {
  auto lines = [](int count, auto line) {
    std::string text;
    for (int i = 0; i < count; i++) text += line(i);
    return text;
  };
  struct {
    const char *shape;
    std::function<std::string(int)> make;
  } shapes[] = {
      {"all the same", [&](int times) { return lines(20000 * times, [](int) { return kMoon; }); }},
      {"each twice",
       [&](int times) {
         return lines(20000 * times,
                      [](int i) { return "1969\t7\t20\tMoon " + std::to_string(i / 2) + "\n"; });
       }},
  };
  for (const auto &s : shapes) EXPECT_TRUE(grows_linearly("in.tsv", s.make)) << s.shape;
}

}  // namespace

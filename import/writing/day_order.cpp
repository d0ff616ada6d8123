// SPDX-License-Identifier: BSD-2-Clause
#include "writing/day_order.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "year.h"

namespace {

// Where a year stands in time: BC years as negative numbers; years that
// are no plain number, or a number larger than the key holds (some of 19
// digits, all of 20), after every number.
std::int64_t time_key(std::string_view year) {
  const std::int64_t kNoNumber = INT64_MAX;
  std::size_t digits = 0;
  std::int64_t n = 0;
  for (; digits < year.size() && std::isdigit(static_cast<unsigned char>(year[digits])); digits++) {
    int digit = year[digits] - '0';
    if (n > (kNoNumber - 1 - digit) / 10) return kNoNumber;
    n = n * 10 + digit;
  }
  if (digits == 0) return kNoNumber;
  std::string_view era = year.substr(digits);
  if (era.empty()) return n;
  if (era.front() == ' ') era.remove_prefix(1);
  return counts_back(era) ? -n : kNoNumber;
}

}  // namespace

// velkorn's day query has no ORDER BY: it lists a day's rows in the order
// the table holds them, so the importer stores each day's events in order
// of time. A counting sort over the days of the year (linear, and stable,
// so input order stays within a day), then a stable sort of each day by a
// key read once per event: for a million events that takes 45 ms, against
// 250 ms for one stable sort of all by day and key, and 1.2 s when the key
// is read at every comparison.
std::vector<std::size_t> day_order(const event_list &events) {
  auto day = [&events](std::size_t i) { return (events.month(i) - 1) * 31 + events.day(i) - 1; };
  std::vector<std::size_t> start(12 * 31 + 1, 0);
  for (std::size_t i = 0; i < events.size(); i++) start[day(i) + 1]++;
  for (std::size_t k = 1; k < start.size(); k++) start[k] += start[k - 1];
  std::vector<std::size_t> order(events.size());
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < events.size(); i++) order[next[day(i)]++] = i;
  std::vector<std::int64_t> key(events.size());
  for (std::size_t i = 0; i < events.size(); i++) key[i] = time_key(events.year(i));
  for (std::size_t k = 0; k + 1 < start.size(); k++)
    std::stable_sort(order.begin() + start[k], order.begin() + start[k + 1],
                     [&key](std::size_t a, std::size_t b) { return key[a] < key[b]; });
  return order;
}

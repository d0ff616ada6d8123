// SPDX-License-Identifier: BSD-2-Clause
#include "event_list.h"

void event_list::add(std::string_view year, int month, int day, std::string_view text) {
  entries.push_back({bytes.size(), static_cast<std::uint32_t>(year.size()),
                     static_cast<std::uint32_t>(text.size()),
                     static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)});
  bytes.append(year);
  bytes.append(text);
}

bool valid_date(int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

// SPDX-License-Identifier: BSD-2-Clause
// The order in which the importer stores events.
#pragma once

#include <cstddef>
#include <vector>

#include "event_list.h"

// The positions of events grouped by month and day, each day's in order of
// time: years BC first (the earliest first), then the other numeric years
// ascending, then years that are no plain number ("c. 1500"); equal years
// keep their input order.
std::vector<std::size_t> day_order(const event_list &events);

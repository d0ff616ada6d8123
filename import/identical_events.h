// SPDX-License-Identifier: BSD-2-Clause
// Events that more than one input holds, or one input more than once.
#pragma once

#include <cstddef>

#include "event_list.h"

// Removes from events each event the same in year, month, day and text as
// one before it, keeping the first and the order of the others. Returns
// how many it removed. Time and memory are linear in the events, whatever
// their texts hold.
std::size_t drop_identical(event_list *events);

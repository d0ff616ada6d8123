// SPDX-License-Identifier: BSD-2-Clause
// Writing the importer's events to a new chronology database.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "event_list.h"

// Creates the database at path with the table velkorn and its index,
// holding events grouped by month and day, each day's in the order
// day_order gives.
// The file is built under a temporary name beside path and renamed into
// place only when complete; an existing file is refused unless replace is
// set. progress, if given, is told how many rows are stored so far.
// Returns false with the reason in *err; path is then untouched.
bool write_database(const std::string &path, bool replace,
                    const event_list &events, std::string *err,
                    const std::function<void(std::size_t)> &progress = nullptr);

// Removes the temporary file of a write in progress; safe in a signal
// handler.
void remove_partial_database();

// SPDX-License-Identifier: BSD-2-Clause
// Writing the importer's events to a new chronology database.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "event_list.h"

// What the writer is doing, for a progress line.
enum class write_step { storing, indexing };

// Told the step and the rows stored so far, now and then.
using write_progress = std::function<void(write_step step, std::size_t stored)>;

// How the writer works, where a caller may choose.
struct write_settings {
  // Whether the new file may be built without a name (O_TMPFILE) where
  // the file system allows it; if not, it is built under a hidden name.
  bool unnamed_files = true;
  write_progress progress;  // told how the writing goes, if set
};

// Creates the database at path with the table velkorn and its index,
// holding events grouped by month and day, each day's in the order
// day_order gives.
// The file is built without a name (or, where the file system cannot do
// that or settings say not to, under a hidden temporary name) in the folder of path and linked
// into place only when complete; hidden files that killed imports left
// in that folder are removed first (temporary_files.h). What may stand at
// path is judged by check_database: without replace nothing, with it an
// SQLite database or an empty file, which keeps its permission bits (and
// owner, for root). The logs SQLite kept beside it are applied to it
// first and go with it (replaced_database.h). A new file gets 0666 less
// the umask. Once the new file is being put in place, the ending signals
// are held (hold_ending_signals). Returns false with one line naming path
// as given in *err; path then holds all it held, and its logs too or
// applied to it.
bool write_database(const std::string &path, bool replace, const event_list &events,
                    const write_settings &settings, std::string *err);

// Removes the named temporary file of a write in progress, if there is
// one; safe in a signal handler.
void remove_partial_database();

// SPDX-License-Identifier: BSD-2-Clause
// Reading a database in the test's own process, as velkorn's run reads
// it but with no clock that could end the query: for the cases where the
// memory limit must end it, however busy the machine.
#pragma once

#include <sqlite3.h>
#include <sys/resource.h>

#include "day_entries.h"
#include "untrusted/memory_limit.h"
#include "untrusted_database.h"

// Has SQLite count its memory against the limit from now on, as in
// velkorn's run: the fixtures may have started it with the C library's
// allocator, which the limit does not see. No connection may be open.
inline void count_sqlite_memory() {
  sqlite3_shutdown();
  use_counted_heap();
}

// The peak resident memory of this process so far, in KiB.
inline long peak_rss_kib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Drops the entries of the last query and their count against the limit,
// so that SQLite, the fixtures' included, has its whole share again.
inline void forget_entries() {
  events.clear();
  set_held_bytes(0);
}

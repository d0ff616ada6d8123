// SPDX-License-Identifier: BSD-2-Clause
// How the importer sets up SQLite, whichever of its parts starts it: the
// reader of velkorn databases or the writer.
#pragma once

#include <sqlite3.h>

// The importer is one thread: SQLite need not take a mutex, nor keep
// memory statistics (which take one), at every one of its millions of
// allocations. Takes effect only before SQLite starts, so every part
// that opens a connection calls it first.
inline void configure_sqlite_for_one_thread() {
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

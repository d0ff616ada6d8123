// SPDX-License-Identifier: BSD-2-Clause
// An SQLite connection onto a file the importer already holds open: the
// new database has no name (O_TMPFILE) until it is complete, and SQLite
// only opens files by name. Building the database in memory and writing
// it out at the end would be simpler, but would hold the whole database
// beside the events: a million events (73 MB of TSV, a 94 MB database)
// peak at 208 MB that way against 108 MB through this file.
#pragma once

#include <sqlite3.h>

// Opens *db on the open, read-write file fd, which the caller keeps and
// closes after sqlite3_close. The connection makes no file of its own
// beside it: it must run with journal_mode OFF. Returns SQLite's result
// code; on failure *db is still to be closed, as with sqlite3_open_v2.
int open_database_on(int fd, sqlite3 **db);

// The errno of the last failed call on such a file, 0 when none has
// failed since the last open_database_on.
int descriptor_errno();

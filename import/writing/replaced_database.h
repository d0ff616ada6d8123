// SPDX-License-Identifier: BSD-2-Clause
// The file that the new database replaces, and the logs that SQLite keeps
// beside a database: nothing they hold is lost, whatever fails and
// whatever ends the import before the new file is in place, and no log
// is left to be applied to the new file.
#pragma once

#include <string>

#include "writing/file_kind.h"

// Brings the database at path to a state that needs none of its logs,
// when it has a -journal or a -wal: SQLite itself rolls back the write
// that a hot journal holds unfinished and copies the changes of a -wal
// into the file, both safe against a crash at any moment, and removes
// the logs as it does when its last connection closes. The database keeps
// its contents as any reader of it sees them. False with one line naming
// path in *err when SQLite cannot (another program has the database open,
// the file is read-only or damaged); what it did by then is as safe.
bool settle_logs(const std::string &path, std::string *err);

// Makes sure that no other program has the database at path open, and
// keeps it so until the descriptor put in *lock is closed: SQLite's own
// lock bytes are taken for writing (only tested, where the file is
// read-only to the user). Returns false with *err when it is in use, or
// is no longer the file that target describes.
bool lock_database(const std::string &path, const database_target &target, int *lock,
                   std::string *err);

// Under that lock, or where no database stands: makes sure that no log
// beside path holds data (a -wal, or a -journal with an unfinished write,
// which only another program can have made since settle_logs) and removes
// those that hold none (a -shm, a journal whose write is finished), which
// SQLite would otherwise take as the new file's. own_logs tells whether
// the logs are those of a database at path; if not, a -wal or -journal is
// refused as check_no_orphan_logs refuses it. False with *err.
bool clear_logs(const std::string &path, bool own_logs, std::string *err);

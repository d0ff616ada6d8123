// SPDX-License-Identifier: BSD-2-Clause
// Reading a database of unknown origin. The connection is read-only and
// hardened against what a file could use against its reader; every file
// SQLite opens for it is opened without blocking, only for reading, and
// refused unless it is a regular file; a query runs within a time limit
// and the run within a memory limit; failures are put in words that name
// their remedy where the file cannot be read as it stands.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

constexpr int kQuerySeconds = 10;                        // query time, without lock waits
constexpr long long kMemoryLimit = 512LL * 1024 * 1024;  // SQLite's heap and what the caller holds

// Opens the database at path (a path, never a URI, of any length the
// system takes) read-only into *db. Returns false with the reason in *err
// if no usable connection came back; *db may still hold a handle, which
// close_untrusted_database closes.
bool open_untrusted_database(const char *path, sqlite3 **db, std::string *err);

// Why a query on db failed, given the result code and message that
// sqlite3_exec returned (errmsg may be null).
std::string why_query_failed(sqlite3 *db, int rc, const char *errmsg);

// Closes db, if open, and lifts the guard on SQLite's files, so that
// other connections of the process work as usual.
void close_untrusted_database(sqlite3 *db);

// Whether the run stays within kMemoryLimit while the caller holds `held`
// bytes outside SQLite; SQLite may use only what they leave.
bool within_memory_limit(std::size_t held);

// The reason given when a query runs out of time.
std::string query_time_reason();

// Starts the query's clock: once it has run for kQuerySeconds, not
// counting the waits for a writer's lock, message goes to standard error
// and the process ends with status 1, also in the middle of a step of
// SQLite that would take minutes, and also when the caller started with
// the clock's signal blocked. What is already on standard output is
// written first. Returns false and fills *err if the clock cannot be
// started.
bool start_query_clock(const std::string &message, std::string *err);

// Stops the query's clock, if it runs.
void stop_query_clock();

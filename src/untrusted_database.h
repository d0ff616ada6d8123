// SPDX-License-Identifier: BSD-2-Clause
// Reading a database of unknown origin. The connection is read-only and
// hardened against what a file could use against its reader; every file
// SQLite opens for it is opened without blocking, only for reading, and
// refused unless it is a regular file; a read sees one state of the
// database; a run is bounded in time and memory; failures are put in
// words that name their remedy where the file cannot be read as it stands.
// The parts are in untrusted/: memory_limit.cpp, query_clock.cpp,
// file_guard.cpp and connection.cpp.
#pragma once

#include <sqlite3.h>
#include <time.h>

#include <cstddef>
#include <string>

constexpr int kQuerySeconds = 10;                        // query time, without lock waits
constexpr long long kMemoryLimit = 512LL * 1024 * 1024;  // the process's peak
constexpr int kReadAttempts = 5;  // reads of a database that writers keep changing

// Opens the database at path (a path, never a URI, of any length the
// system takes, relative to a working folder of any depth) read-only into
// *db. Returns false with the reason in *err if no usable connection came
// back; *db may still hold a handle, which close_untrusted_database closes.
bool open_untrusted_database(const char *path, sqlite3 **db, std::string *err);

// Runs read(*db, err), a read of the database, until it has seen one
// state of it. A read that a writer may have mixed with another state is
// done again on a fresh connection, which replaces *db, up to
// kReadAttempts reads in all. A read that found the -shm torn, as while
// another program builds it, is done again so after a pause, the pauses
// and the waits for writers' locks taking up to 5 seconds in all.
// Returns false with the reason in *err if read failed, a fresh
// connection could not be had, every read may have been mixed, or the
// -shm stayed torn.
bool read_one_state(sqlite3 **db, bool (*read)(sqlite3 *db, std::string *err), std::string *err);

// Why a query on db failed, given the result code and message that
// sqlite3_exec returned (errmsg may be null).
std::string why_query_failed(sqlite3 *db, int rc, const char *errmsg);

// Closes db, if open, and lifts the guard on SQLite's files, so that
// other connections of the process work as usual.
void close_untrusted_database(sqlite3 *db);

// What the C library's allocator takes for a block of n bytes: the bytes,
// its header and the rounding.
std::size_t heap_block(std::size_t n);

// Records that the caller holds `held` bytes (counted as heap_block
// counts them) outside SQLite: SQLite may use only what they leave of
// kMemoryLimit. Where they leave nothing, SQLite keeps the share it had.
void set_held_bytes(std::size_t held);

// Whether the run stays within kMemoryLimit with the bytes last given to
// set_held_bytes: they leave SQLite a share, and SQLite uses no more.
bool within_memory_limit();

// The reason given when a query runs out of time.
std::string query_time_reason();

// Holds back SIGALRM until the query's clock starts: an alarm inherited
// across exec, or sent by another process, must not end the run before
// the clock can tell it from its own.
void hold_back_alarms();

// Starts the query's clock: once it has run for kQuerySeconds, not
// counting the waits for a writer's lock, message goes to standard error
// and the process ends with status 1, also in the middle of a step of
// SQLite that would take minutes, and also when the caller started with
// the clock's signal blocked or ignored. Only this clock ends the run:
// other SIGALRMs are ignored, from now on. What is already on standard
// output is written first. Returns false and fills *err if the clock
// cannot be started.
bool start_query_clock(const std::string &message, std::string *err);

// The time ms milliseconds after t, its nanoseconds below a second, as
// the timer takes them: a lock wait moves the clock's end this way.
timespec later_by(timespec t, int ms);

// Stops the query's clock, if it runs.
void stop_query_clock();

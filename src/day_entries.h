// SPDX-License-Identifier: BSD-2-Clause
// Today's entries: the connection to the chronology database, the day
// query, the buffer of matching entries and their output.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdio>
#include <deque>
#include <string>

// One entry of the chronology.
struct event {
  std::string desc;  // the event's text
  std::string year;  // the year of the event, as text
};

extern int rnd;      // 1: print one entry chosen at random
extern sqlite3 *db;  // the run's connection; null when closed
// The day's entries, in the order of the rows; a deque grows without
// copying what it holds, which matters for days of thousands of rows.
extern std::deque<event> events;

// Opens the database at path into db, read-only and guarded as a file of
// unknown origin (untrusted_database.h). Returns false and fills *err with
// the reason if no usable connection came back; db may still hold a
// handle to close.
bool open_database(const char *path, std::string *err);

// Replaces events with the rows of the table velkorn for the given day of
// the month (1-31) and month (1-12), as one state of the database holds
// them, within the run's memory limit; db may be replaced by a fresh
// connection for that. Returns false and fills *err if the query failed;
// events then holds what was gathered before the failure.
bool query_day(int day, int month, std::string *err);

// Sets *day (1-31) and *month (1-12) to the local date of the current
// clock. Returns false if the clock or the time zone cannot give one.
bool local_date(int *day, int *month);

// The row callback of the day query, given the statement on the row it
// has stepped to: stores the row's year and text in events, whole, NUL
// bytes included. Returns 0 to go on, non-zero to stop the query (a row
// of fewer than five columns, or out of the run's memory).
int cb(sqlite3_stmt *row);

// Writes every entry line to out, with control characters shown as '?'
// when out is a terminal (terminal_safe.h). Returns false if a write
// failed.
bool print_all(FILE *out);

// The index of the entry that a random pick seeded with seed chooses
// among count entries (count > 0).
std::size_t random_index(std::size_t count, unsigned seed);

// Writes the line of one entry chosen at random, seeded with the current
// time; writes nothing when there is no entry. Returns false if the write
// failed.
bool print_random(FILE *out);

// Closes db, if open.
void close_database();

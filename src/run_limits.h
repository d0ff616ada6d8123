// SPDX-License-Identifier: BSD-2-Clause
// The bounds of a run, whatever the database holds: how long the day
// query may take, and how much memory the run may use.
#pragma once

#include <cstddef>
#include <string>

constexpr int kQuerySeconds = 10;                        // query time, without lock waits
constexpr long long kMemoryLimit = 512LL * 1024 * 1024;  // SQLite's heap and the entries

// The reason given when the query runs out of time.
std::string query_time_reason();

// Gives SQLite the whole memory limit; takes effect once SQLite has
// started, and is lowered by within_memory_limit as the entries grow.
void limit_memory();

// Whether the run stays within its memory limit while the entries hold
// `held` bytes outside SQLite; SQLite may use only what they leave.
bool within_memory_limit(std::size_t held);

// Starts the query's clock: once it has run for kQuerySeconds, message
// goes to standard error and the process ends with status 1, also in the
// middle of a step of SQLite that would take minutes. What is already on
// standard output is written first. Returns false and fills *err if the
// clock cannot be started.
bool start_query_clock(const std::string &message, std::string *err);

// Moves the end of the query's time later by ms, the time that the query
// spent waiting for a writer's lock. Does nothing while no clock runs.
void add_query_time(int ms);

// Stops the query's clock, if it runs.
void stop_query_clock();

// SPDX-License-Identifier: BSD-2-Clause
// The query clock's part in the connection: a wait for a writer's lock
// does not count as query time.
#pragma once

// Moves the end of the query's time later by ms, the time that the query
// spent waiting for a writer's lock. Does nothing while no clock runs.
void add_query_time(int ms);

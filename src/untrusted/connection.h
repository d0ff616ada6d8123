// SPDX-License-Identifier: BSD-2-Clause
// What the file guard and the connection know of the connection now open.
#pragma once

#include <string>
#include <vector>

// A file that SQLite could not open while guarded, and why ("not a
// regular file", or the system's reason).
struct open_failure {
  std::string path;
  std::string why;
};

// The state of one connection. The open sets it anew, and nothing else
// does; the close lifts the guard.
struct connection_state {
  bool guarded = false;    // whether the file guard refuses and records
  std::string path;        // the database's path, for a fresh connection
  int lock_waited_ms = 0;  // how long the run has waited for writers so far
  open_failure failure;    // the last open that failed; empty if none
  // The file that SQLite last tried to remove while guarded; empty if none.
  std::string refused_removal;
  // The -wal and -shm files that were missing when SQLite opened them,
  // and were stood in for.
  std::vector<std::string> stood_in;
};

// The connection now open, or the last one, closed.
extern connection_state current_connection;

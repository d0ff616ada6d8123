// SPDX-License-Identifier: BSD-2-Clause
// The files that SQLite opens for a run. Through the system calls of
// SQLite's unix VFS, each is opened without blocking and only for reading,
// and refused unless it is a regular file; nothing is created, removed or
// given another owner. A missing -wal or -shm beside a WAL database holds
// no unsaved changes, so an empty file in memory stands in for it.
#pragma once

#include <string>

// The name of the VFS that velkorn opens its database with: SQLite's unix
// VFS, taking paths up to the system's limit. Registers it on the first
// call; returns null if SQLite has no unix VFS.
const char *read_only_vfs();

// Turns the guard on the system calls on (while velkorn's connection is
// open) or off, so that other connections of the process work as usual.
void guard_files(bool on);

// The last file that SQLite could not open while the guard was on, and
// why ("not a regular file", or the system's reason); empty if none.
struct open_failure {
  std::string path;
  std::string why;
};
const open_failure &last_open_failure();

// SPDX-License-Identifier: BSD-2-Clause
// The guard on the files that SQLite opens for the connection.
#pragma once

// The name of the VFS that the database is opened with: SQLite's unix VFS
// with its system calls guarded while current_connection.guarded holds,
// and with room for the longest path the system takes. Registers it on
// the first call; returns null if SQLite has no unix VFS.
const char *read_only_vfs();

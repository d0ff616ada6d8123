// SPDX-License-Identifier: BSD-2-Clause
// The memory limit's part in the connection's set-up; the limit itself is
// declared in untrusted_database.h.
#pragma once

// Has SQLite allocate through an allocator that holds it to its share of
// kMemoryLimit (set_held_bytes sets the share). Takes effect only before
// SQLite starts; a later call changes nothing.
void use_counted_heap();

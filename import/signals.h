// SPDX-License-Identifier: BSD-2-Clause
// How the importer meets signals: one that ends it leaves nothing behind,
// and one the user ignored (nohup, a background job) stays ignored.
#pragma once

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT call cleanup (which must be
// safe in a signal handler) before ending the process by that signal,
// except those ignored when the process started; ignores SIGXFSZ, so that
// a file-size limit fails a write with EFBIG instead of killing the run.
void handle_signals(void (*cleanup)());

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT until let_in_ending_signals:
// while a file is made together with what the cleanup needs to know of
// it, and, never let in again, once the new database is being put in
// place, so that the import ends as it turns out, not as an interrupted
// one.
void hold_ending_signals();

// Unblocks them again, as they were before: one that came meanwhile is
// handled now.
void let_in_ending_signals();

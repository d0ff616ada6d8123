// SPDX-License-Identifier: BSD-2-Clause
// How the importer meets signals: one that ends it leaves nothing behind,
// and one the user ignored (nohup, a background job) stays ignored.
#pragma once

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT call cleanup (which must be
// safe in a signal handler) before ending the process by that signal,
// except those ignored when the process started; ignores SIGXFSZ, so that
// a file-size limit fails a write with EFBIG instead of killing the run.
void handle_signals(void (*cleanup)());

// SPDX-License-Identifier: BSD-2-Clause
// The names every test shares: the programs under test, the folders of
// sample files, the days and inputs that many cases use, and velkorn's
// run on one of those days.
#pragma once

#include <string>

#include "fixtures.h"
#include "process.h"

// velkorn as the tests run it: a build whose clock libfaketime can freeze.
inline const std::string kVelkorn = VELKORN_BINARY;
// velkorn as it is shipped; kVelkorn itself where the build is not static.
inline const std::string kShippedVelkorn = SHIPPED_BINARY;
inline const std::string kImporter = IMPORT_BINARY;
// A library that a run loads to record its file calls or refuse it files
// without a name (file_calls_shim.cpp).
inline const std::string kFileCallsShim = FILE_CALLS_SHIM;

// Files as address-book, calendar and spreadsheet programs export them.
inline const std::string kExports = EXPORTS_DIR;
// The samples of each input format that the project ships.
inline const std::string kSamples = DATA_DIR;

// The day most of velkorn's cases run on: noon, UTC, on 5 March 2025.
inline const long long kMarch5 = utc_epoch(2025, 3, 5, 12, 0);
// The day the importer's cases show what they stored: 20 July 2025.
inline const long long kJuly20 = utc_epoch(2025, 7, 20, 9, 0);
// A TSV line of one event on 20 July.
inline const std::string kMoon = "1969\t7\t20\tMoon\n";

// velkorn's plain run on database, with its clock frozen at now.
inline run_result velkorn_at(long long now, const std::string &database) {
  run_options options;
  options.now = now;
  return run_program(kVelkorn, {"-d", database}, options);
}

// Makes a run's file system refuse files without a name, as some do: the
// shim is loaded and told to refuse them.
inline void refuse_files_without_a_name(run_options *options) {
  options->preload = kFileCallsShim;
  options->environment.push_back("FILE_CALLS_NO_TMPFILE=1");
}

// SPDX-License-Identifier: BSD-2-Clause
// velkorn: prints the events of a chronology that fell on today's date in
// earlier years, all of them or one chosen at random.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "day_entries.h"
#include "location.h"
#include "terminal_safe.h"
#include "untrusted_database.h"

namespace {

// Writes the usage screen to standard error. Returns whether it got there.
bool usage(const char *name) {
  std::fputs("Velkorn\nBased on Harvolt's Tempolith\n", stderr);
  std::fprintf(stderr, "Usage: %s [-d databasefile] [-r] [--help] \n\n", name);
  std::fputs("-d databasefile : specify the database file to use. \n ", stderr);
  std::fputs(
      "                 Will try /etc/velkorn.db or ./velkorn.db if not specified or found.\n",
      stderr);
  std::fputs("-r              : print a single random entry for the day\n", stderr);
  std::fputs("                  (otherwise print all entries)\n", stderr);
  std::fputs("--help          : print this help\n", stderr);
  return std::fflush(stderr) == 0 && !std::ferror(stderr);
}

// Reports a failed write of the output and returns the exit status. A
// reader that went away ends the run quietly, as for any filter.
int output_failed(int error) {
  if (error != EPIPE)
    std::fprintf(stderr, "Error: Could not write output: %s\n", std::strerror(error));
  return 1;
}

// Reads the options into rnd and *databasefile. Returns -1 to go on with
// the run, or the exit status to end it with once the usage screen is out:
// 1 if it could not be written. A file name after -d is examined as an
// option in its turn.
int scan_arguments(int argc, char **argv, const char *name,
                   std::optional<std::string> *databasefile) {
  if (argc > 4) {
    usage(name);
    return 1;
  }
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "-r") == 0) rnd = 1;
    if (std::strcmp(arg, "--help") == 0) return usage(name) ? 0 : 1;
    if (std::strcmp(arg, "-d") == 0) {
      if (i >= argc - 1) return usage(name) ? 0 : 1;
      *databasefile = argv[i + 1];
    }
  }
  return -1;
}

// The line that says why the database could not be read. SQLite's reason
// may quote names from the file, so on a terminal it is made safe.
std::string read_failure(const std::string &path, const std::string &reason) {
  return "Error: Could not read database: " + path + ": " + safe_for(stderr, reason) + "\n";
}

// Stops the clock, closes the database and reports why the run ends.
// Returns the status.
int fail(const std::string &message) {
  stop_query_clock();
  close_database();
  std::fputs(message.c_str(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  const char *name = argc > 0 && argv[0] != nullptr ? argv[0] : "velkorn";
  std::optional<std::string> databasefile;  // the file named with -d, if any
  rnd = 0;
  hold_back_alarms();

  int status = scan_arguments(argc, argv, name, &databasefile);
  if (status >= 0) return status;

  // With standard output closed, SQLite would take descriptor 1 for
  // /dev/null and the entries would vanish without a word.
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) return output_failed(errno);

  std::string path;
  if (!locate_database(databasefile, &path, stdout, stderr)) return 1;

  // The clock runs from the open on: reading the header of a file on a
  // stalled mount takes time as the query does.
  std::string reason;
  if (!start_query_clock(read_failure(path, query_time_reason()), &reason))
    return fail(read_failure(path, reason));
  if (!open_database(path.c_str(), &reason))
    return fail("Error: Could not open database: " + path + ": " + reason + "\n");

  int day, month;
  if (!local_date(&day, &month)) return fail("Error: Could not read the local date\n");

  if (!query_day(day, month, &reason)) return fail(read_failure(path, reason));
  stop_query_clock();
  close_database();

  bool written = rnd ? print_random(stdout) : print_all(stdout);
  if (!written || std::fflush(stdout) != 0) return output_failed(errno);
  return 0;
}

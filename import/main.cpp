// SPDX-License-Identifier: BSD-2-Clause
// velkorn-import: makes a chronology database for velkorn from BSD
// calendar files and TSV files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "file_kind.h"
#include "parse.h"
#include "progress.h"
#include "signals.h"
#include "write_database.h"

namespace {

const char *kName = "velkorn-import";

int usage(FILE *out, int status) {
  std::fprintf(out,
               "usage: %s [-f] DATABASE FILE...\n"
               "Makes DATABASE from the events in the FILEs: BSD calendar files, or\n"
               "TSV files (names ending in .tsv) of year, month, day and text.\n"
               "  -f  replace DATABASE if it exists\n",
               kName);
  return status;
}

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes one error line about an input, clearing any progress shown.
bool input_failed(const std::string &file, const std::string &reason) {
  progress_clear();
  std::fprintf(stderr, "%s: %s: %s\n", kName, file.c_str(), reason.c_str());
  return false;
}

// Reads one input file into events; false after writing the error line.
bool read_input(const std::string &file, event_list *events, skip_counts *skipped) {
  struct stat st;
  if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return input_failed(file, std::strerror(EISDIR));
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return input_failed(file, std::strerror(errno));
  in.exceptions(std::ios::badbit);  // running out of memory is not a read error
  reading_progress shown(in, file);
  if (ends_with(file, ".tsv")) {
    std::string err;
    // err starts with the line number: "FILE:LINE: reason".
    if (!parse_tsv(in, events, &err)) {
      progress_clear();
      std::fprintf(stderr, "%s: %s:%s\n", kName, file.c_str(), err.c_str());
      return false;
    }
  } else {
    parse_calendar(in, events, skipped);
  }
  if (in.bad()) return input_failed(file, std::strerror(EIO));
  return true;
}

// The bytes of all inputs together, for the progress line.
std::uint64_t total_size(const std::vector<std::string> &files) {
  std::uint64_t total = 0;
  struct stat st;
  for (const std::string &file : files)
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
  return total;
}

// "1 file", "2 files".
std::string counted(std::size_t n, const std::string &one, const std::string &many = "") {
  return std::to_string(n) + " " + (n == 1 ? one : many.empty() ? one + "s" : many);
}

// Reads one input as read_input does, with running out of memory as an
// error that names it.
bool read_input_in_memory(const std::string &file, event_list *events, skip_counts *skipped) {
  try {
    return read_input(file, events, skipped);
  } catch (const std::bad_alloc &) {
    return input_failed(file, "out of memory");
  } catch (const std::ios_base::failure &) {
    return input_failed(file, std::strerror(EIO));
  }
}

// Writes one error line, clearing any progress shown, and returns 1.
int failed(const std::string &message) {
  progress_clear();
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  bool replace = false;
  handle_signals(remove_partial_database);
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
    if (std::strcmp(argv[i], "--") == 0) {
      i++;
      break;
    }
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
      return usage(stdout, 0);
    if (std::strcmp(argv[i], "-f") != 0) {
      std::fprintf(stderr, "%s: unknown option %s\n", kName, argv[i]);
      return usage(stderr, 1);
    }
    replace = true;
  }
  if (argc - i < 2) return usage(stderr, 1);
  std::string database = argv[i];
  if (database.empty()) {
    std::fprintf(stderr, "%s: DATABASE is an empty name\n", kName);
    return usage(stderr, 1);
  }
  std::vector<std::string> files(argv + i + 1, argv + argc);

  // Swapped arguments are caught before anything is read or written.
  std::string err;
  database_target target;
  if (!check_database(database, replace, &target, &err)) return failed(err);
  for (const std::string &file : files)
    if (!check_input(file, database, &err)) return failed(err);

  event_list events;
  skip_counts skipped;
  if (progress_shown()) progress_start_reading(total_size(files));
  for (const std::string &file : files)
    if (!read_input_in_memory(file, &events, &skipped)) return 1;

  std::size_t count = events.size();
  if (count == 0) return failed("no events found in the input; " + database + " is not written");
  bool written = false;
  try {
    written = write_database(database, replace, events, &err,
                             [count](write_step step, std::size_t n) {
                               progress_writing(step, n, count);
                             });
  } catch (const std::bad_alloc &) {
    err = "cannot write " + database + ": out of memory";
  }
  if (!written) return failed(err);
  progress_clear();
  std::fprintf(stderr, "%s: imported %s from %s; skipped %s without a year and %s\n",
               kName, counted(count, "event").c_str(), counted(files.size(), "file").c_str(),
               counted(skipped.entries, "entry", "entries").c_str(),
               counted(skipped.lines, "other line").c_str());
  return 0;
}

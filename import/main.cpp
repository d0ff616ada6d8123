// SPDX-License-Identifier: BSD-2-Clause
// velkorn-import: makes a chronology database for velkorn from BSD
// calendar files and TSV files.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "parse.h"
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

// Shows how far a long import has come, on a terminal only.
void show_progress(const char *what, std::size_t count, std::size_t total = 0) {
  if (!isatty(STDERR_FILENO)) return;
  std::fprintf(stderr, "\r%s: %s %zu", kName, what, count);
  if (total > 0) std::fprintf(stderr, " of %zu", total);
  std::fputs(" events", stderr);
}

void end_progress() {
  if (isatty(STDERR_FILENO)) std::fputs("\r\033[K", stderr);
}

// Writes one error line about an input, clearing any progress shown.
bool input_failed(const std::string &file, const std::string &reason) {
  end_progress();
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
  if (ends_with(file, ".tsv")) {
    std::string err;
    // err starts with the line number: "FILE:LINE: reason".
    if (!parse_tsv(in, events, &err)) {
      end_progress();
      std::fprintf(stderr, "%s: %s:%s\n", kName, file.c_str(), err.c_str());
      return false;
    }
  } else {
    parse_calendar(in, events, skipped);
  }
  if (in.bad()) return input_failed(file, std::strerror(EIO));
  show_progress("read", events->size());
  return true;
}

// The bytes of all inputs together: room enough for their texts.
std::size_t total_size(const std::vector<std::string> &files) {
  std::size_t total = 0;
  struct stat st;
  for (const std::string &file : files)
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
  return total;
}

// "1 file", "2 files".
std::string counted(std::size_t n, const std::string &one, const std::string &many = "") {
  return std::to_string(n) + " " + (n == 1 ? one : many.empty() ? one + "s" : many);
}

void on_signal(int sig) {
  remove_partial_database();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int main(int argc, char **argv) {
  bool replace = false;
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
  std::vector<std::string> files(argv + i + 1, argv + argc);

  event_list events;
  events.bytes.reserve(total_size(files));
  skip_counts skipped;
  for (const std::string &file : files)
    if (!read_input(file, &events, &skipped)) return 1;

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::signal(SIGHUP, on_signal);
  std::size_t count = events.size();
  std::string err;
  bool written = write_database(database, replace, events, &err,
                                [count](std::size_t n) { show_progress("stored", n, count); });
  end_progress();
  if (!written) {
    std::fprintf(stderr, "%s: %s\n", kName, err.c_str());
    return 1;
  }
  std::fprintf(stderr, "%s: imported %s from %s; skipped %s without a year and %s\n",
               kName, counted(count, "event").c_str(), counted(files.size(), "file").c_str(),
               counted(skipped.entries, "entry", "entries").c_str(),
               counted(skipped.lines, "other line").c_str());
  return 0;
}

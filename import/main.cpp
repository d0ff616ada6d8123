// SPDX-License-Identifier: BSD-2-Clause
// velkorn-import: makes a chronology database for velkorn from BSD
// calendar files, TSV and CSV files, address books and calendars.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "failure.h"
#include "identical_events.h"
#include "input_format.h"
#include "kernel_files.h"
#include "progress.h"
#include "reader.h"
#include "readers/cells.h"
#include "readers/charset.h"
#include "signals.h"
#include "summary.h"
#include "terminal_safe.h"
#include "writing/file_kind.h"
#include "writing/write_database.h"

namespace {

const char *kName = "velkorn-import";

int failed(const std::string &message);

// Writes the usage screen to out and returns status; 1 if the screen
// could not be written, after saying so.
int usage(FILE *out, int status) {
  std::fprintf(out,
               "usage: %s [-f] [--format FORMAT] [--separator SEP]\n"
               "           [--date-order dmy|mdy] [--charset CHARSET] DATABASE FILE...\n"
               "Makes DATABASE from the events in the FILEs.\n"
               "  -f                 replace DATABASE if it exists\n"
               "  --format FORMAT    read every FILE as FORMAT\n"
               "  --separator SEP    CSV and TSV cells are separated by SEP (comma,\n"
               "                     semicolon, tab), not as each file's first rows show\n"
               "  --date-order ORDER slashed dates are dmy (12/04/1950) or mdy\n"
               "                     (04/12/1950), not as each file's dates tell\n"
               "  --charset CHARSET  CSV and TSV files are in CHARSET (windows-1252,\n"
               "                     macintosh...), not in UTF-8 or as a byte order mark says\n"
               "%s",
               kName, formats_usage().c_str());
  if (std::fflush(out) != 0 || std::ferror(out))
    return failed(std::string("cannot write the usage: ") + std::strerror(errno));
  return status;
}

// Writes one line of the importer's to standard error, clearing any
// progress shown: every error ("FILE:LINE: reason" where it is about an
// input) and the summary. An error may quote an input's bytes (an include
// name, a TSV field): on a terminal their control characters are shown as
// '?', so that they cannot retitle the window or forge a line.
void say(const std::string &line) {
  progress_clear();
  std::string shown = safe_for(stderr, std::string(kName) + ": " + line) + '\n';
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

// Writes the error line and returns the exit status.
int failed(const std::string &message) {
  say(message);
  return 1;
}

// Reads one input file ("-" for standard input) into found, in the
// format forced, or else in the one its name or content gives; false with
// "FILE:LINE: reason" or "FILE: reason" in *err.
bool read_input(const std::string &file, const input_format *forced, const reader_options &options,
                found_events *found, std::string *err) {
  struct stat st;
  if (file != "-" && stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return fail_at(err, file, 0, std::strerror(EISDIR));
  if (file != "-" && is_kernel_file(file)) return fail_at(err, file, 0, "not a plain file on disk");
  std::ifstream opened;
  if (file != "-") {
    opened.open(file, std::ios::binary);
    if (!opened.is_open()) return fail_at(err, file, 0, std::strerror(errno));
  }
  std::istream &in = file == "-" ? std::cin : opened;
  in.exceptions(std::ios::badbit);  // running out of memory is not a read error
  reading_progress shown(in, file);
  const input_format &format = format_of(file, forced);
  bool read = format.read({in, file, options}, found, err);
  if (read && in.bad()) return fail_at(err, file, 0, std::strerror(EIO));
  return read;
}

// The bytes of all inputs together, for the progress line and to make
// room for their events.
std::uint64_t total_size(const std::vector<std::string> &files) {
  std::uint64_t total = 0;
  struct stat st;
  for (const std::string &file : files)
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
  return total;
}

// Reads value, the word after a spreadsheet's option (--separator,
// --date-order, --charset), into *options. False with the error said.
bool scan_sheet_option(const char *option, const char *value, reader_options *options) {
  std::string word = value != nullptr ? value : "";
  if (std::strcmp(option, "--separator") == 0) {
    options->separator = separator_named(word);
    if (options->separator == '\0')
      say("--separator takes comma, semicolon, tab or another mark, such as '|'");
    return options->separator != '\0';
  }
  if (std::strcmp(option, "--date-order") == 0) {
    options->date_order = word == "dmy" ? 'd' : word == "mdy" ? 'm' : '\0';
    if (options->date_order == '\0') say("--date-order takes dmy (12/04/1950) or mdy (04/12/1950)");
    return options->date_order != '\0';
  }
  if (word.empty() || !is_known_charset(word)) {
    say("--charset takes a character set, such as windows-1252 or utf-16le" +
        (word.empty() ? "" : "; '" + word + "' is none"));
    return false;
  }
  options->charset = word;
  return true;
}

// Whether option is one of a spreadsheet's options, which take a value.
bool is_sheet_option(const char *option) {
  for (const char *sheet : {"--separator", "--date-order", "--charset"})
    if (std::strcmp(option, sheet) == 0) return true;
  return false;
}

// Reads the options into *replace, *forced (the format --format names, if
// given) and *options, and sets *first to the index of DATABASE. Returns
// -1 to go on, or the exit status to end with once the usage screen or
// the error is out.
int scan_options(int argc, char **argv, bool *replace, const input_format **forced,
                 reader_options *options, int *first) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; i++) {
    if (std::strcmp(argv[i], "--") == 0) {
      i++;
      break;
    }
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
      return usage(stdout, 0);
    if (std::strcmp(argv[i], "--format") == 0) {
      *forced = format_named(i + 1 < argc ? argv[++i] : "");
      if (*forced == nullptr) {
        say("--format takes " + format_names());
        return usage(stderr, 1);
      }
      continue;
    }
    if (is_sheet_option(argv[i])) {
      const char *option = argv[i];
      if (!scan_sheet_option(option, i + 1 < argc ? argv[++i] : nullptr, options))
        return usage(stderr, 1);
      continue;
    }
    if (std::strcmp(argv[i], "-f") != 0) {
      say(std::string("unknown option ") + argv[i]);
      return usage(stderr, 1);
    }
    *replace = true;
  }
  if (argc - i < 2) {
    say(argc - i == 0 ? "missing DATABASE and FILE" : "missing FILE");
    return usage(stderr, 1);
  }
  if (argv[i][0] == '\0') {
    say("DATABASE is an empty name");
    return usage(stderr, 1);
  }
  *first = i;
  return -1;
}

// Reads one input as read_input does, with running out of memory as an
// error that names it.
bool read_input_in_memory(const std::string &file, const input_format *forced,
                          const reader_options &options, found_events *found, std::string *err) {
  try {
    return read_input(file, forced, options, found, err);
  } catch (const std::bad_alloc &) {
    return fail_at(err, file, 0, "out of memory");
  } catch (const std::ios_base::failure &) {
    return fail_at(err, file, 0, std::strerror(EIO));
  }
}

// The most errors a run lists, one for each file at fault: past them it
// tells how many more there are.
constexpr std::size_t kListedErrors = 10;

// Reads every input into found, as read_input_in_memory does, once
// check_input has let it: a file at fault does not keep the others from
// being read, so that one run lists every file's error (up to
// kListedErrors). Returns whether every input was read.
bool read_inputs(const std::vector<std::string> &files, const std::string &database,
                 const input_format *forced, const reader_options &options, found_events *found) {
  std::size_t errors = 0;
  std::string err;
  for (const std::string &file : files) {
    if (check_input(file, database, &err) &&
        read_input_in_memory(file, forced, options, found, &err))
      continue;
    if (++errors <= kListedErrors) say(err);
  }
  if (errors > kListedErrors) say(more_errors(errors - kListedErrors));
  return errors == 0;
}

// The first of the FILEs that is an option where it stands, or null:
// options come before DATABASE, and every name after a "--" before it is
// a name. A name that begins with '-' and is a file's is read as one.
const char *option_after_database(int argc, char **argv, int first) {
  if (first > 1 && std::strcmp(argv[first - 1], "--") == 0) return nullptr;
  struct stat st;
  for (int i = first + 1; i < argc; i++)
    if (argv[i][0] == '-' && argv[i][1] != '\0' && stat(argv[i], &st) != 0) return argv[i];
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  // Standard input ("-") is read through std::cin, which is slow while it
  // keeps in step with stdio; nothing here reads stdin through stdio.
  std::ios::sync_with_stdio(false);
  bool replace = false;
  const input_format *forced = nullptr;
  reader_options options;
  int first = 0;
  int status = scan_options(argc, argv, &replace, &forced, &options, &first);
  if (status >= 0) return status;
  if (const char *option = option_after_database(argc, argv, first)) {
    say(std::string(option) + " after DATABASE: options come before DATABASE");
    return usage(stderr, 1);
  }
  handle_signals(remove_partial_database);
  std::string database = argv[first];
  std::vector<std::string> files(argv + first + 1, argv + argc);

  // Swapped arguments are caught before anything is read or written;
  // write_database judges DATABASE again when it comes to write it.
  std::string err;
  database_target target;
  if (!check_database(database, replace, &target, &err)) return failed(err);

  found_events found;
  std::uint64_t input_bytes = total_size(files);
  found.events.reserve_for(input_bytes);
  if (progress_shown()) progress_start_reading(input_bytes);
  if (!read_inputs(files, database, forced, options, &found)) return 1;
  found.skipped.identical += drop_identical(&found.events);

  std::size_t count = found.events.size();
  if (count == 0) return failed(no_events(files.size(), found.skipped, database));
  bool written = false;
  write_settings settings;
  settings.progress = [count](write_step step, std::size_t stored) {
    if (step == write_step::indexing) progress_indexing();
    else progress_storing(stored, count);
  };
  try {
    written = write_database(database, replace, found.events, settings, &err);
  } catch (const std::bad_alloc &) {
    err = "cannot write " + database + ": out of memory";
  }
  if (!written) return failed(err);
  say(summary(count, files.size(), found.skipped, found.notes));
  return 0;
}

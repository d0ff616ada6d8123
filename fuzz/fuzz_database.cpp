// SPDX-License-Identifier: BSD-2-Clause
// Feeds arbitrary bytes, written to a file, through the open, the day
// query and the output.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "day_entries.h"

namespace {

// The file each input is written to, removed when the fuzzing ends.
char scratch[] = "/tmp/velkorn-fuzz-XXXXXX";
void remove_scratch() { unlink(scratch); }

std::string database_path() {
  int fd = mkstemp(scratch);
  if (fd >= 0) close(fd);
  std::atexit(remove_scratch);
  return scratch;
}

// velkorn's own clock on the query ends the whole process, which would end
// the fuzzing too; here an input's query is stopped after a second.
std::chrono::steady_clock::time_point deadline;
int past_deadline(void *) { return std::chrono::steady_clock::now() > deadline; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = database_path();
  static FILE *sink = std::fopen("/dev/null", "w");
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string err;
  bool opened = open_database(path.c_str(), &err);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  if (opened) sqlite3_progress_handler(db, 1000, past_deadline, nullptr);
  if (opened && query_day(5, 3, &err)) {
    print_all(sink);
    print_random(sink);
  }
  close_database();
  events.clear();
  return 0;
}

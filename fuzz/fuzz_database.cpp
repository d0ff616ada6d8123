// SPDX-License-Identifier: BSD-2-Clause
// Feeds arbitrary bytes, written to a file, through the open, the day
// query and the output.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "day_entries.h"

namespace {

std::string database_path() {
  char path[] = "/tmp/velkorn-fuzz-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = database_path();
  static FILE *sink = std::fopen("/dev/null", "w");
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::string err;
  if (open_database(path.c_str(), &err) && query_day(5, 3, &err)) {
    print_all(sink);
    print_random(sink);
  }
  close_database();
  events.clear();
  return 0;
}

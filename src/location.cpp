// SPDX-License-Identifier: BSD-2-Clause
#include "location.h"

#include <fcntl.h>
#include <unistd.h>

const char *const system_database = "/etc/velkorn.db";
const char *const local_database = "velkorn.db";

// Opened as fopen(path, "r") would, but without waiting for a writer when
// the path is a FIFO.
int file_exists(const char *path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the descriptor is closed at
  // once, since only whether the open succeeds counts.
  int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

bool locate_database(const std::optional<std::string> &databasefile, std::string *path, FILE *out,
                     FILE *err) {
  // A named file that cannot be opened ends the search; the fixed places are not tried in its
  // stead.
  if (databasefile) {
    if (file_exists(databasefile->c_str())) {
      *path = *databasefile;
      return true;
    }
    std::fprintf(out, "Could not find velkorn database: %s\n", databasefile->c_str());
    return false;
  }
  // The system place comes first, so it wins when both exist.
  if (file_exists(system_database)) {
    *path = system_database;
    return true;
  }
  if (file_exists(local_database)) {
    std::fputs("called it", out);
    *path = local_database;
    return true;
  }
  std::fputs("Error: Could not find database: \n", err);
  return false;
}

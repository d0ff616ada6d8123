// SPDX-License-Identifier: BSD-2-Clause
#include "writing/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string_view>

#include "writing/file_kind.h"

namespace {

bool all_of(std::string_view text, int (*is)(int)) {
  for (char c : text)
    if (!is(static_cast<unsigned char>(c))) return false;
  return !text.empty();
}

// Whether name is one the importer gives its files: the prefix, then six
// letters or digits, or digits, '-' and digits.
bool is_temporary_name(std::string_view name) {
  std::size_t prefix = std::strlen(kTemporaryPrefix);
  if (name.compare(0, prefix, kTemporaryPrefix) != 0) return false;
  std::string_view rest = name.substr(prefix);
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return rest.size() == 6 && all_of(rest, std::isalnum);
  return all_of(rest.substr(0, dash), std::isdigit) && all_of(rest.substr(dash + 1), std::isdigit);
}

// Whether the open file fd holds nothing or starts as an SQLite database
// does: what an import writes, and nothing a user keeps under such a name.
bool holds_a_database_or_nothing(int fd, const struct stat &st) {
  char start[kSqliteHeaderSize];
  return st.st_size == 0 || (pread(fd, start, sizeof start, 0) == sizeof start &&
                             is_sqlite_header(std::string_view(start, sizeof start)));
}

// Removes the file name in the folder open as dir if it is an abandoned
// temporary file. It is claimed first, so that its maker, should it still
// be starting, sees the claim and starts over (write_database).
void remove_if_abandoned(int dir, const char *name) {
  int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st, now;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && holds_a_database_or_nothing(fd, st) &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    unlinkat(dir, name, 0);
  close(fd);
}

}  // namespace

bool claim_temporary_file(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

void remove_abandoned_files(const std::string &folder) {
  DIR *listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const struct dirent *entry = readdir(listing))
    if (is_temporary_name(entry->d_name)) remove_if_abandoned(dirfd(listing), entry->d_name);
  closedir(listing);
}

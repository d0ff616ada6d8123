// SPDX-License-Identifier: BSD-2-Clause
#include "writing/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "writing/file_kind.h"

namespace {

// Whether text is 1 to most characters, each of which is.
bool all_of(std::string_view text, int (*is)(int), std::size_t most) {
  if (text.empty() || text.size() > most) return false;
  for (char c : text)
    if (!is(static_cast<unsigned char>(c))) return false;
  return true;
}

// How many digits n has.
constexpr std::size_t digits_of(long long n) { return n < 10 ? 1 : 1 + digits_of(n / 10); }

// Whether name is one the importer gives its files: the prefix, then six
// letters or digits, or a process number, '-' and a number below
// kNumberedNames; never more characters than those.
bool is_temporary_name(std::string_view name) {
  std::size_t prefix = std::strlen(kTemporaryPrefix);
  if (name.compare(0, prefix, kTemporaryPrefix) != 0) return false;
  std::string_view rest = name.substr(prefix);
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return rest.size() == 6 && all_of(rest, std::isalnum, 6);
  constexpr std::size_t kPidDigits = digits_of(std::numeric_limits<pid_t>::max());
  return all_of(rest.substr(0, dash), std::isdigit, kPidDigits) &&
         all_of(rest.substr(dash + 1), std::isdigit, digits_of(kNumberedNames - 1));
}

// Where SQLite keeps the application_id in a database's header.
constexpr off_t kStampOffset = 68;

// Whether the open file fd holds nothing, as one that its import made and
// was killed before it wrote, or an SQLite database that bears the stamp
// of one being built. A user's file under such a name bears no stamp, nor
// does a copy of a database the importer finished.
bool holds_a_stamped_database_or_nothing(int fd, const struct stat &st) {
  unsigned char start[kStampOffset + 4];
  if (st.st_size == 0) return true;
  if (pread(fd, start, sizeof start, 0) != static_cast<ssize_t>(sizeof start) ||
      !is_sqlite_header(std::string_view(reinterpret_cast<const char *>(start), sizeof start)))
    return false;
  const unsigned char *stamp = start + kStampOffset;
  auto id = static_cast<std::uint32_t>(stamp[0]) << 24 |
            static_cast<std::uint32_t>(stamp[1]) << 16 | static_cast<std::uint32_t>(stamp[2]) << 8 |
            stamp[3];
  return id == static_cast<std::uint32_t>(kBuildingStamp);
}

// Removes the file name in the folder open as dir if it is an abandoned
// temporary file. It is claimed first, so that its maker, should it still
// be starting, sees the claim and starts over (write_database).
void remove_if_abandoned(int dir, const char *name) {
  int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st, now;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && holds_a_stamped_database_or_nothing(fd, st) &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    unlinkat(dir, name, 0);
  close(fd);
}

}  // namespace

bool claim_temporary_file(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool clear_building_stamp(int fd) {
  const char kNoStamp[4] = {0, 0, 0, 0};
  return pwrite(fd, kNoStamp, sizeof kNoStamp, kStampOffset) == sizeof kNoStamp;
}

void remove_abandoned_files(const std::string &folder) {
  DIR *listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const struct dirent *entry = readdir(listing))
    if (is_temporary_name(entry->d_name)) remove_if_abandoned(dirfd(listing), entry->d_name);
  closedir(listing);
}

// SPDX-License-Identifier: BSD-2-Clause
#include "writing/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "failure.h"

namespace {

// The start of the regular file at path, up to size bytes; false with
// errno set when it cannot be read.
bool read_start(const std::string &path, std::string *start, std::size_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  start->assign(size, '\0');
  ssize_t n = pread(fd, start->data(), size, 0);
  int saved = errno;
  close(fd);
  errno = saved;
  if (n < 0) return false;
  start->resize(static_cast<std::size_t>(n));
  return true;
}

// What a file that is not a database is, in words: "a text file", "a FIFO".
std::string kind_in_words(const struct stat &st, const std::string &start) {
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (start.find('\0') != std::string::npos) return "a binary file";
  return "a text file";
}

}  // namespace

bool is_sqlite_header(std::string_view start) {
  return start.substr(0, kSqliteHeaderSize) == kSqliteHeader;
}

bool check_no_orphan_logs(const std::string &path, std::string *err) {
  struct stat st;
  for (const char *suffix : {"-journal", "-wal"}) {
    std::string log = path + suffix;
    if (lstat(log.c_str(), &st) == 0)
      return fail(err, log + " is left from an earlier " + path +
                           " and would be applied to the new one; move or remove it");
  }
  return true;
}

bool check_database(const std::string &path, bool replace, database_target *target,
                    std::string *err) {
  *target = database_target();
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(err, path + ": " + std::strerror(errno));
    return check_no_orphan_logs(path, err);
  }
  target->exists = true;
  target->is_link = S_ISLNK(st.st_mode);
  if (stat(path.c_str(), &st) != 0) {
    // A link to nothing holds nothing: it is replaced like a file.
    if (errno != ENOENT) return fail(err, path + ": " + std::strerror(errno));
    if (!replace) return fail(err, path + ": " + kExists);
    return check_no_orphan_logs(path, err);
  }
  std::string start;
  if (S_ISREG(st.st_mode) && !read_start(path, &start, 512))
    return fail(err, "cannot read " + path + " to see what it is: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode) || (!start.empty() && !is_sqlite_header(start)))
    return fail(err, path + " is " + kind_in_words(st, start) +
                         ", not an SQLite database; DATABASE comes first");
  if (!replace) return fail(err, path + ": " + kExists);
  target->has_file = true;
  target->dev = st.st_dev;
  target->ino = st.st_ino;
  target->mode = st.st_mode & 07777;
  target->uid = st.st_uid;
  target->gid = st.st_gid;
  return true;
}

bool check_input(const std::string &file, const std::string &database, std::string *err) {
  struct stat st, db;
  // "-" is standard input; what cannot be looked at is the reader's to report.
  if (file == "-" || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (stat(database.c_str(), &db) == 0 && db.st_dev == st.st_dev && db.st_ino == st.st_ino)
    return fail(err, file + " is DATABASE itself, not an input; DATABASE comes first");
  return true;
}

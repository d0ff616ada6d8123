// SPDX-License-Identifier: BSD-2-Clause
#include "write_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "day_order.h"
#include "velkorn_table.h"

namespace {

// The temporary file being written, for remove_partial_database.
char partial_path[4096];

std::string folder_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

const char *const kExists = "exists (use -f to replace it)";

bool fail(std::string *err, const std::string &what, const char *reason) {
  *err = what + ": " + reason;
  return false;
}

// Runs one statement; false with SQLite's reason.
bool exec(sqlite3 *db, const char *sql, std::string *err) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *err = sqlite3_errmsg(db);
  return false;
}

// The file is thrown away unless complete, so it needs no journal; it is
// synced once, before the rename.
bool fill_database(sqlite3 *db, const event_list &events,
                   const std::vector<std::size_t> &order, std::string *err,
                   const std::function<void(std::size_t)> &progress) {
  // BEGIN makes every insert one transaction, committed only after the index is built.
  if (!exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                "PRAGMA locking_mode=EXCLUSIVE; BEGIN",
            err) ||
      !exec(db, kCreateTable, err))
    return false;
  sqlite3_stmt *insert = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO velkorn (year, month, day, text) VALUES (?, ?, ?, ?)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    *err = sqlite3_errmsg(db);
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; ok && i < order.size(); i++) {
    std::size_t at = order[i];
    std::string_view year = events.year(at), text = events.text(at);
    // SQLITE_STATIC needs the bytes to stay put until the next bind or step; they belong to
    // events, which outlives the statement.
    sqlite3_bind_text(insert, 1, year.data(), static_cast<int>(year.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, events.month(at));
    sqlite3_bind_int(insert, 3, events.day(at));
    sqlite3_bind_text(insert, 4, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    if (progress && (i + 1) % 65536 == 0) progress(i + 1);
  }
  if (!ok) *err = sqlite3_errmsg(db);
  sqlite3_finalize(insert);
  return ok && exec(db, kCreateIndex, err) && exec(db, "COMMIT", err);
}

bool sync_file(const char *path) {
  // Opened read-only, which is also how a directory is opened to sync its entries; a failed close
  // fails the sync too.
  int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

// Moves the finished file to path; without replace, never over a file.
// The caller removes the temporary name, which a link leaves behind.
bool put_in_place(const std::string &tmp, const std::string &path, bool replace,
                  std::string *err) {
  // link fails with EEXIST when path exists, so without replace no file is overwritten, even one
  // that appeared after write_database's first check; rename replaces it in one step.
  if (replace ? rename(tmp.c_str(), path.c_str()) != 0
              : link(tmp.c_str(), path.c_str()) != 0) {
    return fail(err, path, errno == EEXIST ? kExists : std::strerror(errno));
  }
  // Syncs the folder so the new name itself reaches the disk; a failure here is not reported.
  sync_file(folder_of(path).c_str());
  return true;
}

// Creates an empty temporary file beside path, with the permissions a new
// file would get.
bool make_temporary(const std::string &path, std::string *tmp, std::string *err) {
  *tmp = folder_of(path) + "/.velkorn-import-XXXXXX";
  // The check keeps the memcpy below, of the name and its NUL, inside partial_path.
  if (tmp->size() >= sizeof partial_path) return fail(err, path, "path too long");
  int fd = mkstemp(tmp->data());
  if (fd < 0) return fail(err, *tmp, std::strerror(errno));
  // umask can only be read by setting it, so it is set to 0 and put back at once; mkstemp makes
  // the file 0600, and fchmod gives it what a new file gets, such as 0644 under umask 022.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  std::memcpy(partial_path, tmp->c_str(), tmp->size() + 1);
  return true;
}

}  // namespace

void remove_partial_database() {
  // unlink is among the calls POSIX allows in a signal handler, and partial_path is a fixed array,
  // so nothing is allocated; an empty first byte means no write is in progress.
  if (partial_path[0] != '\0') unlink(partial_path);
}

bool write_database(const std::string &path, bool replace,
                    const event_list &events, std::string *err,
                    const std::function<void(std::size_t)> &progress) {
  struct stat st;
  // lstat, so a symbolic link, even one to nothing, counts as existing.
  if (!replace && lstat(path.c_str(), &st) == 0)
    return fail(err, path, kExists);
  std::string tmp;
  if (!make_temporary(path, &tmp, err)) return false;
  sqlite3 *db = nullptr;
  // No SQLITE_OPEN_CREATE: make_temporary has already made the empty file.
  bool ok = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  std::string reason = ok ? "" : (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
  ok = ok && fill_database(db, events, day_order(events), &reason, progress);
  // sqlite3_close runs even when the open failed, since a failed open can still leave a connection
  // to close; a close failure replaces the reason only when nothing failed before.
  if (sqlite3_close(db) != SQLITE_OK && ok) {
    ok = false;
    reason = "cannot close the database";
  }
  if (ok && !sync_file(tmp.c_str())) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (!ok) fail(err, path, reason.c_str());
  ok = ok && put_in_place(tmp, path, replace, err);
  // After a rename tmp names nothing and this unlink just fails; after a link it removes the
  // second name; after a failure it removes the partial file.
  unlink(tmp.c_str());
  partial_path[0] = '\0';
  return ok;
}

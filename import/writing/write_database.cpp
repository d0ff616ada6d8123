// SPDX-License-Identifier: BSD-2-Clause
#include "writing/write_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "failure.h"
#include "paths.h"
#include "signals.h"
#include "sqlite_settings.h"
#include "velkorn_table.h"
#include "writing/day_order.h"
#include "writing/descriptor_vfs.h"
#include "writing/file_kind.h"
#include "writing/replaced_database.h"
#include "writing/temporary_files.h"

namespace {

// The name of the temporary file being written, for
// remove_partial_database, which a signal handler may call at any moment:
// a name is written whole into the buffer not in use, then switched to
// with one atomic store, so that the handler sees a complete name or none.
constexpr std::size_t kNameRoom = 4096;
char partial_names[2][kNameRoom];
std::atomic<const char *> partial_path{nullptr};
static_assert(std::atomic<const char *>::is_always_lock_free, "read in a signal handler");

// Makes name, which fits in kNameRoom, the temporary file's name.
void set_partial_path(const std::string &name) {
  char *spare = partial_path.load() == partial_names[0] ? partial_names[1] : partial_names[0];
  std::memcpy(spare, name.c_str(), name.size() + 1);
  partial_path.store(spare);
}

// SQLite's reason for the last failure on db, with the system's where it
// has one: "disk I/O error (File too large)".
std::string reason_of(sqlite3 *db) {
  if (db == nullptr) return "out of memory";
  std::string reason = sqlite3_errmsg(db);
  int sys = descriptor_errno();
  if (sys != 0) reason += std::string(" (") + std::strerror(sys) + ")";
  return reason;
}

// Runs one statement; false with SQLite's reason.
bool exec(sqlite3 *db, const char *sql, std::string *err) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  return fail(err, reason_of(db));
}

// The file is thrown away unless complete, so it needs no journal; it is
// synced once, before it gets its name. Its first write, a transaction of
// its own, is the stamp by which a later import knows it for one that
// this import left, should it be killed.
bool fill_database(sqlite3 *db, const event_list &events, const std::vector<std::size_t> &order,
                   std::string *err, const write_progress &progress) {
  const std::string stamp = "PRAGMA application_id=" + std::to_string(kBuildingStamp) + ";";
  if (!exec(db,
            ("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;" +
             stamp + "BEGIN")
                .c_str(),
            err) ||
      !exec(db, kCreateTable, err))
    return false;
  sqlite3_stmt *insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO velkorn (year, month, day, text) VALUES (?, ?, ?, ?)", -1,
                         &insert, nullptr) != SQLITE_OK)
    return fail(err, reason_of(db));
  if (progress) progress(write_step::storing, 0);
  bool ok = true;
  for (std::size_t i = 0; ok && i < order.size(); i++) {
    std::size_t at = order[i];
    std::string_view year = events.year(at), text = events.text(at);
    sqlite3_bind_text(insert, 1, year.data(), static_cast<int>(year.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, events.month(at));
    sqlite3_bind_int(insert, 3, events.day(at));
    sqlite3_bind_text(insert, 4, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    if (progress && (i + 1) % 4096 == 0) progress(write_step::storing, i + 1);
  }
  if (!ok) *err = reason_of(db);
  sqlite3_finalize(insert);
  if (ok && progress) progress(write_step::indexing, order.size());
  return ok && exec(db, kCreateIndex, err) && exec(db, "COMMIT", err);
}

// The file being built: open, and nameless unless named is set.
struct new_file {
  int fd = -1;
  bool named = false;
};

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Makes a file under a hidden name in folder that mkstemp chooses (and
// that fits kNameRoom), claimed as this import's; -1 with errno set if
// none can be made.
int make_named_file(const std::string &folder, std::string *name) {
  for (int attempt = 0; attempt < 100; attempt++) {
    *name = folder + "/" + kTemporaryPrefix + "XXXXXX";
    if (name->size() >= kNameRoom) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd = mkostemp(name->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Until it is claimed, another import may take it for one that a
    // killed import left, and remove it: then it is made anew.
    struct stat st;
    bool claimed = claim_temporary_file(fd) || errno != EWOULDBLOCK;
    if (claimed && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Opens the new file in the folder of path: without a name where the file
// system allows it (nothing is left behind, whatever ends the run), else
// under a hidden name that remove_partial_database knows. Either way it is
// claimed, so that other imports leave it alone.
bool create_beside(const std::string &path, bool unnamed, new_file *file, std::string *err) {
  std::string folder = folder_of(path);
  // A nameless file is given its name through /proc.
  if (unnamed && access("/proc/self/fd", X_OK) == 0) {
    file->fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (file->fd >= 0) {
      claim_temporary_file(file->fd);
      return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return fail(err, "cannot create " + path + ": " + std::strerror(errno));
  }
  std::string name;
  // No signal may end the import between the file's making and the
  // cleanup's learning its name.
  hold_ending_signals();
  file->fd = make_named_file(folder, &name);
  int error = errno;
  if (file->fd >= 0) set_partial_path(name);
  let_in_ending_signals();
  if (file->fd < 0) return fail(err, "cannot create " + path + ": " + std::strerror(error));
  file->named = true;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(file->fd, 0666 & ~mask);
  return true;
}

// Gives the new file the permission bits of the one it replaces, and its
// owner and group where the user may.
void keep_mode_and_owner(int fd, const database_target &target) {
  if (!target.has_file) return;
  if (geteuid() == 0) (void)!fchown(fd, target.uid, target.gid);
  else (void)!fchown(fd, static_cast<uid_t>(-1), target.gid);
  fchmod(fd, target.mode & 0777);
}

// Builds the database in the open file fd; false with the reason.
bool build_in(int fd, const event_list &events, std::string *reason,
              const write_progress &progress) {
  configure_sqlite_for_one_thread();
  sqlite3 *db = nullptr;
  bool ok = open_database_on(fd, &db) == SQLITE_OK;
  if (!ok) *reason = reason_of(db);
  try {
    ok = ok && fill_database(db, events, day_order(events), reason, progress);
  } catch (const std::bad_alloc &) {
    ok = false;
    *reason = "out of memory";
  }
  if (sqlite3_close(db) != SQLITE_OK && ok) {
    ok = false;
    *reason = "cannot close the database";
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    *reason = std::strerror(errno);
  }
  return ok;
}

// Gives the file a name: to, which must not exist. EEXIST if it does.
bool link_as(const new_file &file, const std::string &to) {
  if (file.named) return link(partial_path.load(), to.c_str()) == 0;
  return linkat(AT_FDCWD, descriptor_path(file.fd).c_str(), AT_FDCWD, to.c_str(),
                AT_SYMLINK_FOLLOW) == 0;
}

// Gives a nameless file a hidden temporary name in the folder of path, to
// be renamed over path; a named file has one already.
bool name_for_rename(const new_file &file, const std::string &path) {
  if (file.named) return true;
  std::string base = folder_of(path) + "/" + kTemporaryPrefix + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < kNumberedNames; attempt++) {
    std::string name = base + std::to_string(attempt);
    if (name.size() >= kNameRoom) {
      errno = ENAMETOOLONG;
      return false;
    }
    // Named only once it is this file's: a name that another file has
    // must never be removed. No signal may end the import between the
    // link and the cleanup's learning the name.
    hold_ending_signals();
    bool linked = link_as(file, name);
    int error = errno;
    if (linked) set_partial_path(name);
    let_in_ending_signals();
    if (linked) return true;
    errno = error;
    if (errno != EEXIST) break;
  }
  return false;
}

void sync_folder(const std::string &path) {
  int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Puts the complete file at path: as a new name, or over what
// check_database allowed to be replaced. Until it is there, the file at
// path and the logs beside it keep all they hold.
bool put_in_place(const new_file &file, const std::string &path, bool replace,
                  const database_target &target, std::string *err) {
  bool replacing = replace && target.exists;
  struct stat st;
  if (!replacing && lstat(path.c_str(), &st) == 0) return fail(err, path + ": " + kExists);
  // A database reached through a symbolic link keeps its logs beside the
  // file it points to, and only the link is replaced.
  bool own_logs = target.has_file && !target.is_link;
  if (own_logs && !settle_logs(path, err)) return false;
  int lock = -1;  // held on the file replaced, if there is one
  if (target.has_file && !lock_database(path, target, &lock, err)) return false;
  bool ok = !replacing || name_for_rename(file, path) ||
            fail(err, "cannot create " + path + ": " + std::strerror(errno));
  ok = ok && clear_logs(path, own_logs, err);
  if (ok) {
    // From here the import ends as a success once the file is in place,
    // whatever signal comes.
    hold_ending_signals();
    if (replacing) {
      // Renamed, the file's hidden name is gone; another may be given it.
      if (rename(partial_path.load(), path.c_str()) == 0) partial_path.store(nullptr);
      else ok = fail(err, "cannot replace " + path + ": " + std::strerror(errno));
    }
    if (!replacing && !link_as(file, path))
      ok = fail(err, errno == EEXIST ? path + ": " + kExists
                                     : "cannot create " + path + ": " + std::strerror(errno));
  }
  if (lock >= 0) close(lock);
  return ok;
}

}  // namespace

void remove_partial_database() {
  const char *name = partial_path.load();
  if (name != nullptr) unlink(name);
}

bool write_database(const std::string &path, bool replace, const event_list &events,
                    const write_settings &settings, std::string *err) {
  database_target target;
  if (!check_database(path, replace, &target, err)) return false;
  remove_abandoned_files(folder_of(path));
  new_file file;
  if (!create_beside(path, settings.unnamed_files, &file, err)) return false;
  keep_mode_and_owner(file.fd, target);
  std::string reason;
  bool ok = build_in(file.fd, events, &reason, settings.progress);
  if (!ok) fail(err, "cannot write " + path + ": " + reason);
  ok = ok && put_in_place(file, path, replace, target, err);
  // A hidden name that the file still has goes, whether it is in place
  // (linked, not renamed) or not.
  remove_partial_database();
  partial_path.store(nullptr);
  // Once in place, the database is the user's: a copy of it under any name
  // must never be taken for what a killed import left. Were the stamp
  // taken away before, an import killed on the rename would leave a file
  // that no import removes. Should this write fail, the database keeps a
  // stamp that only its copies under such a name could suffer from.
  if (ok) {
    (void)clear_building_stamp(file.fd);
    sync_folder(path);
  }
  close(file.fd);
  return ok;
}

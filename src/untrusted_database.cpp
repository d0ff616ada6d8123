// SPDX-License-Identifier: BSD-2-Clause
#include "untrusted_database.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The memory limit.

// Kept for the program itself: its code, stack, buffers and C library, and
// what the allocator spends beside the counted bytes (a few per cent of a
// day of millions of small entries).
constexpr long long kProgramBytes = 48 * 1024 * 1024;

// Above this much memory in use, SQLite reuses cached pages' memory
// rather than take more.
constexpr sqlite3_int64 kPageCacheBytes = 64 * 1024;

// The query's clock. A POSIX timer rather than alarm(): its signal says
// that it came from this timer.

timer_t query_timer;
bool clock_running = false;
std::string clock_message;  // written as is when the time is up

// The handler of the query clock's signal: the run may be inside any
// step of SQLite, so it ends here, with only async-signal-safe calls.
// Nothing has been written yet that could be lost, and nothing is open
// for writing.
void time_is_up(int) {
  const char *p = clock_message.data();
  std::size_t left = clock_message.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  _exit(1);
}

// Moves the end of the query's time later by ms, the time that the query
// spent waiting for a writer's lock. Does nothing while no clock runs.
void add_query_time(int ms) {
  if (!clock_running) return;
  struct itimerspec when {};
  timer_gettime(query_timer, &when);
  long long ns = when.it_value.tv_nsec + ms * 1000000LL;
  when.it_value.tv_sec += ns / 1000000000;
  when.it_value.tv_nsec = ns % 1000000000;
  timer_settime(query_timer, 0, &when, nullptr);
}

// The guard on the files that SQLite opens. Through the system calls of
// SQLite's unix VFS, each is opened without blocking and only for reading,
// and refused unless it is a regular file; nothing is created, removed or
// given another owner. A missing -wal or -shm beside a WAL database holds
// no unsaved changes, so an empty file in memory stands in for it.

bool guarded = false;  // whether the replacements below refuse and record

// The last file that SQLite could not open while guarded, and why ("not a
// regular file", or the system's reason); empty if none.
struct open_failure {
  std::string path;
  std::string why;
} failure;

void record_failure(const char *path, const char *why) {
  failure.path = path;
  failure.why = why;
}

bool ends_with(const char *s, const char *suffix) {
  std::size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::memcmp(s + n - m, suffix, m) == 0;
}

// An empty file in memory, readable and writable, that no other process
// sees. Returns -1 if none could be made.
int empty_memory_file() { return memfd_create("velkorn", MFD_CLOEXEC); }

// SQLite asks to create or write a file: the -wal and -shm beside a WAL
// database, which it reads through even when only reading. One that
// exists is refused with EACCES, so that SQLite opens it again read-only;
// one that is missing holds nothing and is stood in for by an empty file
// in memory. Anything else is refused.
int open_for_writing(const char *path) {
  bool beside_database = ends_with(path, "-wal") || ends_with(path, "-shm");
  if (beside_database && access(path, F_OK) != 0 && errno == ENOENT) {
    int fd = empty_memory_file();
    if (fd >= 0) return fd;
  }
  errno = EACCES;
  return -1;
}

// Replaces open(2) for SQLite: read-only opens only, without blocking on
// a FIFO or a device, of regular files only. Returns the descriptor, or -1
// with errno set.
int open_read_only(const char *path, int flags, int mode) {
  if (!guarded) return open(path, flags, mode);
  // SQLite puts /dev/null on a closed standard descriptor (0 to 2) before
  // it opens a file of its own, lest a write to that descriptor reach it.
  // As a database, /dev/null is refused as any device is.
  if (std::strcmp(path, "/dev/null") == 0) {
    int fd = open(path, flags, mode);
    if (fd <= STDERR_FILENO) return fd;
    close(fd);
  }
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0)
    return open_for_writing(path);
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    int error = errno;
    record_failure(path, std::strerror(error));
    errno = error;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool directory = S_ISDIR(st.st_mode);
    record_failure(path, directory ? "is a directory" : "not a regular file");
    close(fd);
    errno = directory ? EISDIR : EACCES;
    return -1;
  }
  // Reads of a regular file never wait for a writer; the flag is only
  // dropped so that SQLite's reads behave as on any file it opened.
  fcntl(fd, F_SETFL, flags);
  return fd;
}

// Replaces unlink(2) for SQLite, which removes a -wal beside an empty
// database even on a read-only connection.
int refuse_unlink(const char *path) {
  if (!guarded) return unlink(path);
  errno = EACCES;
  return -1;
}

// Replaces fchown(2) for SQLite, which as root gives a -wal it opens the
// owner of the database.
int refuse_fchown(int fd, uid_t owner, gid_t group) {
  if (!guarded) return fchown(fd, owner, group);
  errno = EPERM;
  return -1;
}

// SQLite's unix VFS under another name, with room for the longest path
// the system takes (its own stops at 512 bytes).
sqlite3_vfs long_path_vfs;

// The name of the VFS that the database is opened with: SQLite's unix
// VFS with the system calls above, taking paths up to the system's limit.
// Registers it on the first call; returns null if SQLite has no unix VFS.
const char *read_only_vfs() {
  if (long_path_vfs.zName != nullptr) return long_path_vfs.zName;
  sqlite3_vfs *unix_vfs = sqlite3_vfs_find("unix");
  if (unix_vfs == nullptr || unix_vfs->iVersion < 3) return nullptr;
  unix_vfs->xSetSystemCall(unix_vfs, "open",
                           reinterpret_cast<sqlite3_syscall_ptr>(open_read_only));
  unix_vfs->xSetSystemCall(unix_vfs, "unlink",
                           reinterpret_cast<sqlite3_syscall_ptr>(refuse_unlink));
  unix_vfs->xSetSystemCall(unix_vfs, "fchown",
                           reinterpret_cast<sqlite3_syscall_ptr>(refuse_fchown));
  long_path_vfs = *unix_vfs;
  long_path_vfs.pNext = nullptr;
  long_path_vfs.zName = "velkorn";
  long_path_vfs.mxPathname = PATH_MAX;
  if (sqlite3_vfs_register(&long_path_vfs, 0) != SQLITE_OK) {
    long_path_vfs.zName = nullptr;
    return nullptr;
  }
  return long_path_vfs.zName;
}

// The connection.

// How long a run waits in all for writers that hold a lock, in
// milliseconds; the wait does not count as query time.
constexpr int kBusyTimeoutMs = 5000;
int lock_waited_ms = 0;

// Busy handler: waits a little longer each time SQLite finds the file
// locked, until the run has waited kBusyTimeoutMs. Returns 1 to try again,
// 0 to give up with "database is locked".
int wait_for_writer(void *, int count) {
  static const int delays_ms[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kDelays = sizeof delays_ms / sizeof delays_ms[0];
  int delay = count < kDelays ? delays_ms[count] : 100;
  delay = std::min(delay, kBusyTimeoutMs - lock_waited_ms);
  if (delay <= 0) return 0;
  sqlite3_sleep(delay);
  lock_waited_ms += delay;
  add_query_time(delay);
  return 1;
}

// A run reads each page once and ends, so memory that SQLite would hold
// for reuse (lookaside slots, a bulk page cache, a cache of every page
// read) only costs page faults. A name is a path, never a URI. Takes
// effect only before SQLite starts.
void configure_for_one_query() {
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_config(SQLITE_CONFIG_URI, 0);
  within_memory_limit(0);
  sqlite3_soft_heap_limit64(kPageCacheBytes);
}

// Turns off what a file of unknown origin could use against its reader:
// schema-borne functions and views, writes to the schema, extensions and
// memory-mapped reads (which turn I/O errors into signals). Temporary
// data stays in memory, within the run's limit, rather than in files.
void harden_connection(sqlite3 *db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_int64 no_mmap = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &no_mmap);
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  lock_waited_ms = 0;
  sqlite3_busy_handler(db, wait_for_writer, nullptr);
}

// path made absolute: SQLite resolves a relative one against a working
// directory of at most 512 bytes.
std::string absolute_path(const char *path) {
  if (path[0] == '/') return path;
  char *cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string absolute = std::string(cwd) + "/" + path;
  std::free(cwd);
  return absolute;
}

// Why the database could not be opened: what the guard on SQLite's files
// refused or the system said (the open reaches no other file), else
// SQLite's own words.
std::string why_open_failed(sqlite3 *db, int rc) {
  if (!failure.why.empty()) return failure.why;
  return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

}  // namespace

bool open_untrusted_database(const char *path, sqlite3 **db, std::string *err) {
  configure_for_one_query();
  const char *vfs = read_only_vfs();
  if (vfs == nullptr) {
    *err = "SQLite has no unix VFS";
    return false;
  }
  guarded = true;
  failure = {};
  std::string absolute = absolute_path(path);
  int rc = sqlite3_open_v2(absolute.c_str(), db, SQLITE_OPEN_READONLY, vfs);
  if (*db == nullptr || rc != SQLITE_OK) {
    *err = why_open_failed(*db, rc);
    return false;
  }
  harden_connection(*db);
  return true;
}

std::string why_query_failed(sqlite3 *db, int rc, const char *errmsg) {
  std::string file = sqlite3_db_filename(db, "main");
  if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
    return "a write was interrupted; " + file +
           "-journal must be rolled back by a program that can write the file";
  std::string wal = file + "-wal";
  if ((rc & 0xff) == SQLITE_CANTOPEN && !failure.why.empty() &&
      (failure.path == wal || failure.path == file + "-shm"))
    return wal + " may hold unsaved changes and " +
           (failure.path == wal ? "" : failure.path + " ") + "cannot be read (" +
           failure.why + "); they must be checkpointed by a program that can write the file";
  if (errmsg != nullptr) return errmsg;
  return sqlite3_errstr(rc);
}

void close_untrusted_database(sqlite3 *db) {
  sqlite3_close(db);
  guarded = false;
}

bool within_memory_limit(std::size_t held) {
  long long share = kMemoryLimit - kProgramBytes - static_cast<long long>(held);
  if (share <= 0) return false;
  sqlite3_hard_heap_limit64(share);
  return sqlite3_memory_used() <= share;
}

std::string query_time_reason() {
  return "query ran longer than " + std::to_string(kQuerySeconds) + " seconds";
}

bool start_query_clock(const std::string &message, std::string *err) {
  std::fflush(stdout);
  clock_message = message;
  struct sigaction action {};
  action.sa_handler = time_is_up;
  sigemptyset(&action.sa_mask);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  struct itimerspec when {};
  when.it_value.tv_sec = kQuerySeconds;
  // A caller may have blocked the signal; the clock must still ring.
  if (sigaction(SIGALRM, &action, nullptr) != 0 ||
      sigprocmask(SIG_UNBLOCK, &alarm, nullptr) != 0 ||
      timer_create(CLOCK_MONOTONIC, &event, &query_timer) != 0) {
    *err = std::string("cannot start the query's clock: ") + std::strerror(errno);
    return false;
  }
  clock_running = true;
  timer_settime(query_timer, 0, &when, nullptr);
  return true;
}

void stop_query_clock() {
  if (!clock_running) return;
  timer_delete(query_timer);
  clock_running = false;
}

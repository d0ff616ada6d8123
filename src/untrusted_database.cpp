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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The memory limit.

// Kept for the program itself: its code, stack, buffers and C library,
// and the heap that the counts leave out (the entries' index, blocks
// freed but not yet given back).
constexpr long long kProgramBytes = 48 * 1024 * 1024;

// Above this much memory in use, SQLite reuses cached pages' memory
// rather than take more.
constexpr sqlite3_int64 kPageCacheBytes = 64 * 1024;

// SQLite's allocator, which holds SQLite to its share of the limit,
// counting each block as the C library's allocator spends it: SQLite's
// own count (and so its hard heap limit) leaves out each block's header,
// and a sort of five million short rows then took 90 MB more than it
// counted, past the limit. As SQLite's own allocator does, each block
// starts with its size, cheaper to read than to ask the C library for.
// SQLite calls these under its own mutex.

std::size_t heap_used = 0;              // what SQLite's blocks take
std::size_t heap_share = kMemoryLimit;  // what they may take
bool share_left = true;  // whether the caller's bytes leave SQLite a share

constexpr std::size_t kSizeField = sizeof(std::size_t);

std::size_t &size_field(void *p) { return static_cast<std::size_t *>(p)[-1]; }

// What the C library takes for a block that SQLite may use n bytes of.
std::size_t block_for(std::size_t n) { return heap_block(n + kSizeField); }

void *heap_malloc(int n) {
  auto size = static_cast<std::size_t>(n);
  if (heap_used + block_for(size) > heap_share) return nullptr;
  auto *start = static_cast<std::size_t *>(std::malloc(size + kSizeField));
  if (start == nullptr) return nullptr;
  *start = size;
  heap_used += block_for(size);
  return start + 1;
}

void heap_free(void *p) {
  if (p == nullptr) return;
  heap_used -= block_for(size_field(p));
  std::free(&size_field(p));
}

void *heap_realloc(void *p, int n) {
  auto size = static_cast<std::size_t>(n);
  std::size_t before = block_for(size_field(p));
  if (heap_used - before + block_for(size) > heap_share) return nullptr;
  auto *start = static_cast<std::size_t *>(std::realloc(&size_field(p), size + kSizeField));
  if (start == nullptr) return nullptr;
  *start = size;
  heap_used = heap_used - before + block_for(size);
  return start + 1;
}

// The bytes that SQLite may use in a block: its size for SQLite's own
// counts, which only its soft limit on the page cache still reads.
int heap_size(void *p) { return static_cast<int>(size_field(p)); }
// n, grown to use all of the block it gets.
int heap_roundup(int n) {
  return static_cast<int>(block_for(static_cast<std::size_t>(n)) - 2 * kSizeField);
}
int heap_init(void *) { return SQLITE_OK; }
void heap_shutdown(void *) {}

const sqlite3_mem_methods counted_heap = {heap_malloc,  heap_free, heap_realloc,  heap_size,
                                          heap_roundup, heap_init, heap_shutdown, nullptr};

// The query's clock. A POSIX timer rather than alarm(): its signal says
// that it came from this timer, and an alarm set by whoever started the
// run, or a SIGALRM sent by another process, is told apart and ignored.

timer_t query_timer;
volatile std::sig_atomic_t clock_running = 0;
std::string clock_message;  // written as is when the time is up

// The handler of SIGALRM: when it comes from the query's clock, the run
// may be inside any step of SQLite, so it ends here, with only
// async-signal-safe calls. Nothing has been written yet that could be
// lost, and nothing is open for writing.
void time_is_up(int, siginfo_t *info, void *) {
  bool ours = info != nullptr && info->si_code == SI_TIMER &&
              info->si_value.sival_ptr == &query_timer && clock_running;
  if (!ours) return;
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
  when.it_value = later_by(when.it_value, ms);
  timer_settime(query_timer, 0, &when, nullptr);
}

// The guard on the files that SQLite opens. Through the system calls of
// SQLite's unix VFS, each is opened without blocking and only for reading,
// and refused unless it is a regular file; nothing is created, removed or
// given another owner. A missing -wal or -shm beside a WAL database holds
// no unsaved changes, so an empty file in memory stands in for it.

// A file that SQLite could not open while guarded, and why ("not a
// regular file", or the system's reason).
struct open_failure {
  std::string path;
  std::string why;
};

// What the guard and the connection know of the connection now open. The
// open sets it anew, and nothing else does; the close lifts the guard.
struct connection_state {
  bool guarded = false;    // whether the replacements below refuse and record
  std::string path;        // the database's path, for a fresh connection
  int lock_waited_ms = 0;  // how long the run has waited for writers so far
  open_failure failure;    // the last open that failed; empty if none
  // The file that SQLite last tried to remove while guarded; empty if none.
  std::string refused_removal;
  // The -wal and -shm files that were missing when SQLite opened them,
  // and were stood in for.
  std::vector<std::string> stood_in;
} connection;

void record_failure(const char *path, const char *why) {
  connection.failure.path = path;
  connection.failure.why = why;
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
    if (fd >= 0) {
      connection.stood_in.push_back(path);
      return fd;
    }
  }
  errno = EACCES;
  return -1;
}

// Replaces open(2) for SQLite: read-only opens only, without blocking on
// a FIFO or a device, of regular files only. Returns the descriptor, or -1
// with errno set.
int open_read_only(const char *path, int flags, int mode) {
  if (!connection.guarded) return open(path, flags, mode);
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
  if (!connection.guarded) return unlink(path);
  connection.refused_removal = path;
  errno = EACCES;
  return -1;
}

// Replaces fchown(2) for SQLite, which as root gives a -wal it opens the
// owner of the database.
int refuse_fchown(int fd, uid_t owner, gid_t group) {
  if (!connection.guarded) return fchown(fd, owner, group);
  errno = EPERM;
  return -1;
}

// How many symbolic links a name may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

// Replaces SQLite's full path name of a database: the name as it was
// given, relative names staying relative, so that a file opens in a
// working folder deeper than PATH_MAX, where SQLite's own (which prefixes
// the working folder, up to 512 bytes of it) fails. A symbolic link at the
// end of the name is followed, so that the -wal and -journal are looked
// for beside the file itself, as SQLite does. Returns SQLITE_CANTOPEN if
// the name does not fit in size bytes or the links do not end.
int name_as_given(sqlite3_vfs *, const char *name, int size, char *out) {
  std::string path = name;
  for (int links = 0;; links++) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (links == kMaxLinks || n <= 0 || static_cast<std::size_t>(n) == target.size())
      return SQLITE_CANTOPEN;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : path.substr(0, path.rfind('/') + 1) + target;
  }
  if (path.size() >= static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return SQLITE_OK;
}

// SQLite's unix VFS under another name, with room for the longest path
// the system takes (its own stops at 512 bytes).
sqlite3_vfs long_path_vfs;

// The name of the VFS that the database is opened with: SQLite's unix
// VFS with the system calls and the full path name above. Registers it on
// the first call; returns null if SQLite has no unix VFS.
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
  long_path_vfs.xFullPathname = name_as_given;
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

// Busy handler: waits a little longer each time SQLite finds the file
// locked, until the run has waited kBusyTimeoutMs. Returns 1 to try again,
// 0 to give up with "database is locked".
int wait_for_writer(void *, int count) {
  static const int delays_ms[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kDelays = sizeof delays_ms / sizeof delays_ms[0];
  int delay = count < kDelays ? delays_ms[count] : 100;
  delay = std::min(delay, kBusyTimeoutMs - connection.lock_waited_ms);
  if (delay <= 0) return 0;
  sqlite3_sleep(delay);
  connection.lock_waited_ms += delay;
  add_query_time(delay);
  return 1;
}

// A run reads each page once and ends, so memory that SQLite would hold
// for reuse (lookaside slots, a bulk page cache, a cache of every page
// read) only costs page faults. A name is a path, never a URI. Takes
// effect only before SQLite starts, on the first call.
void configure_for_one_query() {
  static bool configured = false;
  if (configured) return;
  configured = true;
  sqlite3_config(SQLITE_CONFIG_MALLOC, &counted_heap);
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_config(SQLITE_CONFIG_URI, 0);
  set_held_bytes(0);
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
  sqlite3_busy_handler(db, wait_for_writer, nullptr);
}

// Why the database could not be opened: what the guard on SQLite's files
// refused or the system said (the open reaches no other file), else
// SQLite's own words.
std::string why_open_failed(sqlite3 *db, int rc) {
  if (!connection.failure.why.empty()) return connection.failure.why;
  return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Whether the read that has just ended on the current connection may have
// mixed two states of the database. SQLite keeps a WAL database's readers
// apart from its writers through the -shm, which velkorn cannot join
// where it stands in for a missing one. But its lock on the database
// file, held until the connection closes, keeps every writer from
// removing a -wal or -shm that it made, and a writer makes both before it
// changes the file: if the files stood in for are still missing, no
// writer came; if one is there now, one may have.
bool writer_came_during_read() {
  for (const std::string &path : connection.stood_in)
    if (access(path.c_str(), F_OK) == 0 || errno != ENOENT) return true;
  return false;
}

bool was_stood_in(const std::string &path) {
  const std::vector<std::string> &stood_in = connection.stood_in;
  return std::find(stood_in.begin(), stood_in.end(), path) != stood_in.end();
}

// Opens path into *db as open_untrusted_database does, for a run that has
// waited waited_ms for writers so far.
bool open_guarded(const char *path, int waited_ms, sqlite3 **db, std::string *err) {
  configure_for_one_query();
  const char *vfs = read_only_vfs();
  if (vfs == nullptr) {
    *err = "SQLite has no unix VFS";
    return false;
  }
  connection = {};
  connection.guarded = true;
  connection.path = path;
  connection.lock_waited_ms = waited_ms;
  int rc = sqlite3_open_v2(path, db, SQLITE_OPEN_READONLY, vfs);
  if (*db == nullptr || rc != SQLITE_OK) {
    *err = why_open_failed(*db, rc);
    return false;
  }
  harden_connection(*db);
  return true;
}

}  // namespace

timespec later_by(timespec t, int ms) {
  long long ns = t.tv_nsec + ms * 1000000LL;
  t.tv_sec += ns / 1000000000;
  t.tv_nsec = ns % 1000000000;
  return t;
}

bool open_untrusted_database(const char *path, sqlite3 **db, std::string *err) {
  return open_guarded(path, 0, db, err);
}

bool read_one_state(sqlite3 **db, bool (*read)(sqlite3 *db, std::string *err), std::string *err) {
  for (int attempt = 1;; attempt++) {
    bool done = read(*db, err);
    // SQLite finds the header of a -shm that it may only read torn when a
    // writer changes it meanwhile, and cannot mend it: the read is done
    // again.
    bool torn = !done && sqlite3_extended_errcode(*db) == SQLITE_READONLY_RECOVERY;
    if (!torn && !writer_came_during_read()) return done;
    if (attempt == kReadAttempts) {
      if (!torn)
        *err = "a writer changed it during each of " + std::to_string(kReadAttempts) + " reads";
      return false;
    }
    // A fresh connection: SQLite would keep the pages it read, as its
    // stand-in -shm tells it that nothing changed. The open sets the
    // connection's state anew, so it is given a copy of the path, and the
    // run's wait for writers goes on from where it was.
    const std::string path = connection.path;
    const int waited_ms = connection.lock_waited_ms;
    close_untrusted_database(*db);
    *db = nullptr;
    if (!open_guarded(path.c_str(), waited_ms, db, err)) return false;
  }
}

std::string why_query_failed(sqlite3 *db, int rc, const char *errmsg) {
  std::string file = sqlite3_db_filename(db, "main");
  if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
    return "a write was interrupted; " + file +
           "-journal must be rolled back by a program that can write the file";
  std::string wal = file + "-wal", shm = file + "-shm";
  if (sqlite3_extended_errcode(db) == SQLITE_READONLY_RECOVERY)
    return shm + " was found torn in each of " + std::to_string(kReadAttempts) +
           " reads; it must be rebuilt by a program that can write the file";
  // A WAL database's file holds at least its header, so a -wal beside an
  // empty file belongs to none: SQLite removes it before it reads.
  const open_failure &failure = connection.failure;
  if (connection.refused_removal == wal)
    return "the file is empty, so " + wal +
           " beside it is left from an earlier one; it must be removed by a program that can "
           "write the file";
  bool log_unreadable = (rc & 0xff) == SQLITE_CANTOPEN && !failure.why.empty() &&
                        (failure.path == wal || failure.path == shm);
  if (log_unreadable && was_stood_in(wal))
    return shm + " cannot be read (" + failure.why + "); there is no " + wal +
           ", so it holds no unsaved changes and may be removed by a program that can "
           "write the file";
  if (log_unreadable)
    return wal + " may hold unsaved changes and " +
           (failure.path == wal ? "" : failure.path + " ") + "cannot be read (" +
           failure.why + "); they must be checkpointed by a program that can write the file";
  if (errmsg != nullptr) return errmsg;
  return sqlite3_errstr(rc);
}

void close_untrusted_database(sqlite3 *db) {
  sqlite3_close(db);
  connection.guarded = false;
}

std::size_t heap_block(std::size_t n) {
  // glibc's: a header of one word, rounded up to 16 bytes, at least 32.
  constexpr std::size_t kHeader = sizeof(std::size_t), kAlign = 16, kSmallest = 32;
  return std::max(kSmallest, (n + kHeader + kAlign - 1) & ~(kAlign - 1));
}

void set_held_bytes(std::size_t held) {
  long long share = kMemoryLimit - kProgramBytes - static_cast<long long>(held);
  share_left = share > 0;
  if (share_left) heap_share = static_cast<std::size_t>(share);
}

bool within_memory_limit() { return share_left && heap_used <= heap_share; }

std::string query_time_reason() {
  return "query ran longer than " + std::to_string(kQuerySeconds) + " seconds";
}

void hold_back_alarms() {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm, nullptr);
}

bool start_query_clock(const std::string &message, std::string *err) {
  std::fflush(stdout);
  clock_message = message;
  struct sigaction action {};
  action.sa_sigaction = time_is_up;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  event.sigev_value.sival_ptr = &query_timer;
  struct itimerspec when {};
  when.it_value.tv_sec = kQuerySeconds;
  // The handler goes in before the signal is let through, so that an
  // alarm held back or blocked by the caller is ignored, not fatal.
  if (sigaction(SIGALRM, &action, nullptr) != 0 ||
      timer_create(CLOCK_MONOTONIC, &event, &query_timer) != 0) {
    *err = std::string("cannot start the query's clock: ") + std::strerror(errno);
    return false;
  }
  clock_running = 1;
  timer_settime(query_timer, 0, &when, nullptr);
  sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
  return true;
}

void stop_query_clock() {
  if (!clock_running) return;
  clock_running = 0;
  timer_delete(query_timer);
}

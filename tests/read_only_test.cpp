// SPDX-License-Identifier: BSD-2-Clause
// velkorn only reads: it changes no file, whatever state the database's
// files are in (a log of unsaved changes, a writer at work or dead, a
// journal of an interrupted write), whoever runs it and wherever the file
// lies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// The program only reads: the file keeps its bytes and its modification
// time, and no journal appears beside it.
TEST(ReadOnly, RunLeavesTheFileAsItWas) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  std::string path = dir / "kept.db";
  make_database(path, {{"1999", 3, 5, "an entry"}});
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::string bytes = read_file(path);
  usleep(20 * 1000);
  run_options options;
  options.now = kMarch5;
  EXPECT_EQ(run_program(kVelkorn, {"-d", path}, options).status, 0);
  EXPECT_EQ(run_program(kVelkorn, {"-d", path, "-r"}, options).status, 0);
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

// Every file of a folder with its bytes and modification time.
std::map<std::string, std::string> snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    stat(entry.path().c_str(), &st);
    files[entry.path().filename()] = read_file(entry.path()) + "@" +
                                     std::to_string(st.st_mtim.tv_sec) + "." +
                                     std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// A writer that has committed a row into the -wal of its database and
// keeps it there, unsaved in the database file, while it lives.
const char *const kKeepInWal =
    "PRAGMA wal_autocheckpoint = 0; INSERT INTO velkorn (year, month, day, text) "
    "VALUES ('2024', 3, 5, 'unsaved')";

// A writer as kKeepInWal leaves it, in a process of its own: the locks it
// holds on the -shm, which tell readers that the -shm is live, stay held
// whatever this process opens and closes (a process loses its locks on a
// file when it closes any descriptor of it).
struct writer_process {
  pid_t pid = -1;
  int hold = -1;  // closed, the writer ends
  explicit writer_process(const std::string &path) {
    int ready[2], until[2];
    if (pipe(ready) != 0 || pipe(until) != 0) return;
    pid = fork();
    if (pid == 0) {
      sqlite3 *handle = nullptr;
      sqlite3_open(path.c_str(), &handle);
      sqlite3_exec(handle, kKeepInWal, nullptr, nullptr, nullptr);
      close(until[1]);
      char c = 1;
      if (write(ready[1], &c, 1) == 1) read(until[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(until[0]);
    hold = until[1];
    char c;
    if (read(ready[0], &c, 1) != 1) ADD_FAILURE() << "the writer did not start";
    close(ready[0]);
  }
  writer_process(const writer_process &) = delete;
  writer_process &operator=(const writer_process &) = delete;
  ~writer_process() {
    if (pid <= 0) return;
    close(hold);
    waitpid(pid, nullptr, 0);
  }
};

// The state of the files that a run finds.
enum class state {
  clean_wal,       // a WAL database whose changes are all saved: no -wal
  live_writer,     // a WAL database with a writer's unsaved changes in its -wal
  crashed_writer,  // a -wal of unsaved changes and no -shm: its writer died
  unreadable_wal,  // as crashed_writer, with a -wal that only root may read
  unreadable_shm,  // a WAL database without a -wal, beside a -shm that only root may read
  hot_journal,     // a rollback journal left by a writer that died mid-write
  emptied_file,    // a database file cut to nothing beside the -wal it had
  torn_shm,        // as live_writer, the two copies of the -shm's header differing
};

// Who runs velkorn, and where it finds the database.
enum class runner { owner, nobody, nobody_from_etc, owner_on_read_only_mount };

struct file_case {
  const char *name;
  state files;
  runner who;
  std::string out;
  std::string err;  // {db} stands for the database's real path
  int status;
};

std::string file_case_name(const ::testing::TestParamInfo<file_case> &info) {
  return info.param.name;
}

void PrintTo(const file_case &c, std::ostream *os) { *os << c.name; }

class ReadOnlyFiles : public ::testing::TestWithParam<file_case> {
 protected:
  // Lays out the files of state s as dir/w.db and what goes beside it.
  // Returns the writer that must live during the run, if any (a live
  // writer of its own process is held in writer_process_).
  std::unique_ptr<writer> prepare(state s) {
    std::string path = dir_ / "w.db", side = side_ / "w.db";
    if (s == state::hot_journal) {
      make_database(side, {{"1999", 3, 5, "saved"}});
      sqlite3 *handle = nullptr;
      sqlite3_open(side.c_str(), &handle);
      // Without sync the journal's header is written at once: copied in
      // the middle of the write, the pair is what a crash leaves.
      sqlite3_exec(handle, "PRAGMA synchronous = OFF; BEGIN; UPDATE velkorn SET text = 'half'",
                   nullptr, nullptr, nullptr);
      write_file(path, read_file(side));
      write_file(path + "-journal", read_file(side + "-journal"));
      sqlite3_close(handle);
      return nullptr;
    }
    bool in_place = s == state::clean_wal || s == state::live_writer ||
                    s == state::unreadable_shm || s == state::torn_shm;
    make_database(in_place ? path : side, {{"1999", 3, 5, "saved"}});
    run_sql(in_place ? path : side, "PRAGMA journal_mode = WAL");
    if (s == state::unreadable_shm) {
      write_file(path + "-shm", std::string(32768, '\0'));
      chmod((path + "-shm").c_str(), 0600);
    }
    if (s == state::clean_wal || s == state::unreadable_shm) return nullptr;
    if (s == state::live_writer || s == state::torn_shm)
      writer_process_ = std::make_unique<writer_process>(path);
    if (s == state::live_writer) return nullptr;
    if (s == state::torn_shm) {
      // A byte of the header's second copy changed, as a writer that is
      // changing the header leaves it; this one never finishes.
      std::fstream shm(path + "-shm", std::ios::in | std::ios::out | std::ios::binary);
      shm.seekp(48 + 16);
      shm.put('\x7f');
      return nullptr;
    }
    writer dying(side, kKeepInWal);
    write_file(path, read_file(side));
    write_file(path + "-wal", read_file(side + "-wal"));
    if (s == state::unreadable_wal) chmod((path + "-wal").c_str(), 0600);
    // SQLite would remove the -wal, even on a read-only connection.
    if (s == state::emptied_file) write_file(path, "");
    return nullptr;
  }

  temp_dir dir_, side_;
  std::unique_ptr<writer_process> writer_process_;
};

TEST_P(ReadOnlyFiles, ReadsWhatItCanAndChangesNothing) {
  const file_case &c = GetParam();
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  run_options options;
  options.now = kMarch5;
  std::vector<std::string> args = {"-d", dir_ / "w.db"};
  options.as_nobody = c.who == runner::nobody || c.who == runner::nobody_from_etc;
  if (options.as_nobody && !can_run_as_nobody(&why)) GTEST_SKIP() << why;
  bool mounts = c.who == runner::nobody_from_etc || c.who == runner::owner_on_read_only_mount;
  if (mounts && !can_fake_etc(&why)) GTEST_SKIP() << why;
  if (c.who == runner::nobody_from_etc) {
    options.etc_database = dir_ / "w.db";
    args.clear();
  }
  if (c.who == runner::owner_on_read_only_mount) options.read_only_mount = dir_.path();
  // A folder that nobody may enter but not write to.
  chmod(dir_.path().c_str(), 0755);
  std::unique_ptr<writer> writer = prepare(c.files);
  std::map<std::string, std::string> before = snapshot(dir_.path());
  run_result r = run_program(kVelkorn, args, options);
  EXPECT_EQ(r.out, c.out);
  std::string err = c.err;
  std::string db = dir_ / "w.db";
  for (size_t at; (at = err.find("{db}")) != std::string::npos;) err.replace(at, 4, db);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(snapshot(dir_.path()), before) << "the run created or changed a file";
}

const std::string kSaved = "1999 - saved\n";
const std::string kUnsaved = "1999 - saved\n2024 - unsaved\n";

INSTANTIATE_TEST_SUITE_P(
    Wal, ReadOnlyFiles,
    ::testing::Values(
        file_case{"CleanAsOwner", state::clean_wal, runner::owner, kSaved, "", 0},
        file_case{"CleanInAFolderNobodyCannotWrite", state::clean_wal, runner::nobody, kSaved, "",
                  0},
        file_case{"CleanAtEtcForNobody", state::clean_wal, runner::nobody_from_etc, kSaved, "", 0},
        file_case{"CleanOnAReadOnlyMount", state::clean_wal, runner::owner_on_read_only_mount,
                  kSaved, "", 0},
        file_case{"LiveWritersUnsavedChanges", state::live_writer, runner::owner, kUnsaved, "", 0},
        file_case{"CrashedWritersUnsavedChanges", state::crashed_writer, runner::owner, kUnsaved,
                  "", 0},
        file_case{"UnreadableWal", state::unreadable_wal, runner::nobody, "",
                  "Error: Could not read database: {db}: {db}-wal may hold unsaved changes and "
                  "cannot be read (Permission denied); they must be checkpointed by a program "
                  "that can write the file\n",
                  1},
        // A -shm without a -wal: the message names the file that is there.
        file_case{"UnreadableShmWithoutWal", state::unreadable_shm, runner::nobody, "",
                  "Error: Could not read database: {db}: {db}-shm cannot be read (Permission "
                  "denied); there is no {db}-wal, so it holds no unsaved changes and may be "
                  "removed by a program that can write the file\n",
                  1}),
    file_case_name);

// A reader that may not write the -shm cannot mend a torn header: it reads
// again, as another program may be building or changing it, after each of
// the pauses in which it would wait for a writer's lock, and says so if
// it stays: 60 reads in the 5 seconds.
INSTANTIATE_TEST_SUITE_P(
    Torn, ReadOnlyFiles,
    ::testing::Values(file_case{
        "TornShmHeader", state::torn_shm, runner::nobody, "",
        "Error: Could not read database: {db}: {db}-shm was found torn in each of 60 "
        "reads; it must be rebuilt by a program that can write the file\n",
        1}),
    file_case_name);

INSTANTIATE_TEST_SUITE_P(
    Emptied, ReadOnlyFiles,
    ::testing::Values(file_case{
        "EmptiedFileBesideAWal", state::emptied_file, runner::owner, "",
        "Error: Could not read database: {db}: the file is empty, so {db}-wal beside "
        "it is left from an earlier one; it must be removed by a program that can write "
        "the file\n",
        1}),
    file_case_name);

// A read that finds the header of a -shm that it may only read torn, as
// while a writer changes it, is done again on a fresh connection: the run
// is stopped by strace as that connection opens the -shm, the header is
// mended meanwhile, and the run answers. Had it not read again, it would
// have ended at its first read.
TEST(TornShm, AReadThatFindsItTornIsDoneAgain) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  if (!can_fake_etc(&why)) GTEST_SKIP() << why;
  if (!can_inject_faults(&why)) GTEST_SKIP() << why;
  temp_dir dir, side;
  std::string path = dir / "w.db";
  make_database(path, {{"1999", 3, 5, "saved"}});
  run_sql(path, "PRAGMA journal_mode = WAL");
  writer_process live(path);
  std::fstream shm(path + "-shm", std::ios::in | std::ios::out | std::ios::binary);
  shm.seekg(48 + 16);
  const char kept = static_cast<char>(shm.get());
  shm.seekp(48 + 16);
  shm.put(static_cast<char>(~kept));
  shm.flush();
  run_options options;
  options.now = kMarch5;
  options.read_only_mount = dir.path();
  started_program run =
      start_program(kStrace,
                    strace_arguments(kVelkorn, {"-d", path}, "openat:signal=SIGSTOP:when=2",
                                     path + "-shm", side / "strace.log"),
                    options);
  ASSERT_TRUE(stopped_by_strace(side / "strace.log"));
  shm.seekp(48 + 16);
  shm.put(kept);
  shm.flush();
  kill(only_child(run.pid), SIGCONT);
  run_result r = finish_program(run);
  EXPECT_EQ(r.out, "1999 - saved\n2024 - unsaved\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// A program that opens a WAL database first builds its -shm, in this
// test's child process: SQLite's locks on the -shm there are watched, and
// once the file is made anew and shared (a shared lock taken), before it
// holds a header, the child says so and waits to be told to go on. It
// then reads, says so, and keeps the database open until the object goes.
class shm_builder {
 public:
  explicit shm_builder(const std::string &path) {
    int started[2], go[2], done[2], until[2];
    if (pipe(started) != 0 || pipe(go) != 0 || pipe(done) != 0 || pipe(until) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(started[0]), close(go[1]), close(done[0]), close(until[1]);
      shm_ = path + "-shm", started_ = started[1], go_ = go[0];
      sqlite3_vfs *unix_vfs = sqlite3_vfs_find("unix");
      real_fcntl_ = reinterpret_cast<fcntl_call>(unix_vfs->xGetSystemCall(unix_vfs, "fcntl"));
      unix_vfs->xSetSystemCall(unix_vfs, "fcntl",
                               reinterpret_cast<sqlite3_syscall_ptr>(held_fcntl));
      sqlite3 *handle = nullptr;
      sqlite3_open(path.c_str(), &handle);
      sqlite3_exec(handle, "SELECT count(*) FROM velkorn", nullptr, nullptr, nullptr);
      close(started_);  // also where the -shm was never shared
      char c = 1;
      if (write(done[1], &c, 1) == 1) (void)!read(until[0], &c, 1);
      _exit(0);
    }
    close(started[1]), close(go[0]), close(done[1]), close(until[0]);
    started_ = started[0], go_ = go[1], done_ = done[0], until_ = until[1];
  }
  shm_builder(const shm_builder &) = delete;
  shm_builder &operator=(const shm_builder &) = delete;
  ~shm_builder() {
    for (int fd : {started_, go_, done_, until_}) close(fd);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // Waits until the child has made the -shm anew; false if it ended
  // without doing so.
  bool building() {
    char c;
    return pid_ > 0 && read(started_, &c, 1) == 1;
  }
  // Lets the child build the -shm and read; returns once it has read.
  void finish() {
    char c = 1;
    if (write(go_, &c, 1) != 1 || read(done_, &c, 1) != 1) ADD_FAILURE() << "the reader failed";
  }

 private:
  using fcntl_call = int (*)(int, int, ...);
  // SQLite's fcntl(2) in the child: the first shared lock on the -shm is
  // taken, then the child waits.
  static int held_fcntl(int fd, int command, ...) {
    va_list rest;
    va_start(rest, command);
    void *arg = va_arg(rest, void *);
    va_end(rest);
    int result = real_fcntl_(fd, command, arg);
    struct stat locked {
    }, shm{};
    if (command == F_SETLK && static_cast<struct flock *>(arg)->l_type == F_RDLCK &&
        started_ >= 0 && fstat(fd, &locked) == 0 && stat(shm_.c_str(), &shm) == 0 &&
        locked.st_ino == shm.st_ino && locked.st_dev == shm.st_dev) {
      char c = 1;
      if (write(started_, &c, 1) == 1) (void)!read(go_, &c, 1);
      close(started_);
      started_ = -1;
    }
    return result;
  }
  static inline std::string shm_;
  static inline int started_ = -1, go_ = -1;
  static inline fcntl_call real_fcntl_ = nullptr;
  pid_t pid_ = -1;
  int done_ = -1, until_ = -1;
};

// Whether the run under strace that logs to log has been stopped by a
// SIGSTOP injected into it; false once it has ended, or after 60 s.
bool stopped_before_it_ended(const started_program &run, const std::string &log) {
  for (int waited = 0; waited < 60000; waited++, usleep(1000)) {
    if (read_file(log).find("--- stopped by SIGSTOP ---") != std::string::npos) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == run.pid)
      return false;
  }
  return false;
}

// The first program to open a WAL database builds its -shm, which for a
// moment holds no header: a run that reads it then, and may not mend it,
// waits as it would for a writer's lock, and reads again. Read at once,
// as velkorn once did five times, it was found torn (1 run in 100 beside
// another program that only reads). Here the other program is held in
// that moment until velkorn has paused, as strace sees at its first
// sleep; a run that reported the -shm torn instead never pauses.
TEST(TornShm, AShmThatAnotherProgramIsBuildingIsWaitedFor) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  if (!can_inject_faults(&why)) GTEST_SKIP() << why;
  temp_dir dir, side;
  std::string path = dir / "w.db";
  make_database(path, {{"1999", 3, 5, "saved"}});
  run_sql(path, "PRAGMA journal_mode = WAL");
  ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
  shm_builder other(path);
  ASSERT_TRUE(other.building()) << "the other program did not build the -shm";
  run_options options;
  options.now = kMarch5;
  started_program run = start_program(
      kStrace,
      strace_arguments(kVelkorn, {"-d", path}, "nanosleep,clock_nanosleep:signal=SIGSTOP:when=1",
                       "", side / "strace.log"),
      options);
  bool paused = stopped_before_it_ended(run, side / "strace.log");
  other.finish();
  if (paused) kill(only_child(run.pid), SIGCONT);
  run_result r = finish_program(run);
  EXPECT_TRUE(paused) << "velkorn ended without waiting: " << r.err;
  EXPECT_EQ(r.out, "1999 - saved\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, ReadOnlyFiles,
    ::testing::Values(file_case{
        "HotJournal", state::hot_journal, runner::owner, "",
        "Error: Could not read database: {db}: a write was interrupted; {db}-journal "
        "must be rolled back by a program that can write the file\n",
        1}),
    file_case_name);

}  // namespace

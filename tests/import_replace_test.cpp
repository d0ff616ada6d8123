// SPDX-License-Identifier: BSD-2-Clause
// What velkorn-import may replace, and how it makes and replaces
// DATABASE: it never destroys a file that is not a chronology, a failed
// import changes nothing, an old database keeps what its logs hold
// whatever fails and whatever signal comes, and the new file gets the
// mode, owner and place the user expects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"
#include "writing/temporary_files.h"

namespace {

TEST(ImportReplace, FailedImportLeavesNoDatabaseAndKeepsAnExistingOne) {
  temp_dir dir;
  write_file(dir / "good.tsv", "1969\t7\t20\tMoon\n");
  write_file(dir / "bad.tsv", "1969\t7\t20\tMoon\n\n1970\t2\t30\tNo such day\n");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{dir / "new.db", dir / "good.tsv", dir / "bad.tsv"},
       "velkorn-import: " + dir / "bad.tsv" + ":3: day '30' is not a day of month 2\n"},
      {{dir / "new.db", dir / "missing.tsv"},
       "velkorn-import: " + dir / "missing.tsv" + ": No such file or directory\n"},
      {{dir / "new.db", dir.path()}, "velkorn-import: " + dir.path() + ": Is a directory\n"},
      {{"-f", dir / "old.db", dir / "bad.tsv"},
       "velkorn-import: " + dir / "bad.tsv" + ":3: day '30' is not a day of month 2\n"},
      {{dir / "old.db", dir / "good.tsv"},
       "velkorn-import: " + dir / "old.db" + ": exists (use -f to replace it)\n"},
      // DATABASE below a file that is no folder.
      {{"-f", dir / "good.tsv/new.db", dir / "good.tsv"},
       "velkorn-import: " + dir / "good.tsv/new.db" + ": Not a directory\n"},
  };
  make_database(dir / "old.db", {{"1066", 10, 14, "Hastings"}});
  const std::string old = read_file(dir / "old.db");
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.db"));
    EXPECT_EQ(read_file(dir / "old.db"), old);
  }
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"bad.tsv", "good.tsv", "old.db"}));
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Arguments swapped, with and without -f, never touch the user's files.
TEST(ImportReplace, SwappedArgumentsNeverReplaceAnInput) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  write_file(dir / "calendar.mine", "07/20\tMoon, 1969\n");
  make_database(dir / "events.db", {{"1066", 10, 14, "Hastings"}});
  std::string database = read_file(dir / "events.db");
  struct {
    const char *name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"TSV first",
       {dir / "events.tsv", dir / "events.db"},
       dir / "events.tsv is a text file, not an SQLite database; DATABASE comes first"},
      {"TSV first with -f",
       {"-f", dir / "events.tsv", dir / "events.db"},
       dir / "events.tsv is a text file, not an SQLite database; DATABASE comes first"},
      {"calendar first with -f",
       {"-f", dir / "calendar.mine", dir / "events.tsv"},
       dir / "calendar.mine is a text file, not an SQLite database; DATABASE comes first"},
      {"DATABASE as its own input",
       {"-f", dir / "events.db", dir / "events.db"},
       dir / "events.db is DATABASE itself, not an input; DATABASE comes first"},
      {"a folder as DATABASE",
       {"-f", dir.path(), dir / "events.tsv"},
       dir.path() + " is a directory, not an SQLite database; DATABASE comes first"},
  };
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args);
    EXPECT_EQ(r.err, "velkorn-import: " + c.err + "\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(read_file(dir / "events.tsv"), kMoon) << c.name;
    EXPECT_EQ(read_file(dir / "events.db"), database) << c.name;
    EXPECT_EQ(folder_names(dir.path()),
              (std::vector<std::string>{"calendar.mine", "events.db", "events.tsv"}))
        << c.name;
  }
}

TEST(ImportReplace, RefusesAFifoAsDatabaseWithoutOpeningIt) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  run_result r = run_program(kImporter, {"-f", dir / "pipe", dir / "events.tsv"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.err, "velkorn-import: " + dir / "pipe" +
                       " is a FIFO, not an SQLite database; DATABASE comes first\n");
  EXPECT_EQ(r.status, 1);
  struct stat st;
  ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ImportReplace, ReplacesAnExistingDatabaseOrEmptyFileWithF) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon + "1789\t7\t14\tBastille\n");
  make_database(dir / "old.db", {{"1066", 10, 14, "Hastings"}, {"1415", 10, 25, "Agincourt"}});
  write_file(dir / "empty.db", "");
  for (const char *name : {"old.db", "empty.db"}) {
    run_result r = run_program(kImporter, {"-f", dir / name, dir / "events.tsv"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(stored_rows(dir / name), "1 1789 7/14 Bastille\n2 1969 7/20 Moon\n") << name;
  }
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"empty.db", "events.tsv", "old.db"}));
}

TEST(ImportReplace, ReplacingALinkReplacesTheLinkNotItsTarget) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  make_database(dir / "real.db", {{"1066", 10, 14, "Hastings"}});
  chmod((dir / "real.db").c_str(), 0640);
  std::string real = read_file(dir / "real.db");
  ASSERT_EQ(symlink("real.db", (dir / "link.db").c_str()), 0);
  run_result r = run_program(kImporter, {"-f", dir / "link.db", dir / "events.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat((dir / "link.db").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the mode of what it pointed to";
  EXPECT_EQ(stored_rows(dir / "link.db"), "1 1969 7/20 Moon\n");
  EXPECT_EQ(read_file(dir / "real.db"), real);
}

// Made without a name, or under a hidden one where the file system cannot
// make a file without a name (mkstemp's file would be 0600).
TEST(ImportReplace, NewFileGetsTheModeTheUmaskAllows) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  for (bool nameless_refused : {false, true}) {
    for (int mask : {022, 077, 002}) {
      run_options options;
      options.umask = mask;
      if (nameless_refused) refuse_files_without_a_name(&options);
      std::string name = "umask" + std::to_string(mask) + (nameless_refused ? "-named" : "");
      std::string db = dir / (name + ".db");
      run_result r = run_program(kImporter, {db, dir / "events.tsv"}, options);
      ASSERT_EQ(r.status, 0) << name << ": " << r.err;
      EXPECT_EQ(mode_of(db), 0666u & ~static_cast<unsigned>(mask)) << name;
    }
  }
}

TEST(ImportReplace, ReplacedFileKeepsItsModeAndOwner) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  make_database(dir / "private.db", {{"1066", 10, 14, "Hastings"}});
  chmod((dir / "private.db").c_str(), 0600);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "private.db").c_str(), 65534, 65534), 0);
  }
  run_result r = run_program(kImporter, {"-f", dir / "private.db", dir / "events.tsv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mode_of(dir / "private.db"), 0600u);
  EXPECT_EQ(stored_rows(dir / "private.db"), "1 1969 7/20 Moon\n");
  if (!root) GTEST_SKIP() << "the owner is kept only for root";
  struct stat st;
  stat((dir / "private.db").c_str(), &st);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// A database in WAL mode whose log still holds changes: what a crash, or
// a copy taken while it was open, leaves beside it.
void make_wal_database(const std::string &path) {
  run_sql(path,
          "PRAGMA journal_mode=WAL; CREATE TABLE velkorn (id INTEGER PRIMARY KEY, "
          "year TEXT, month INTEGER, day INTEGER, text TEXT)");
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA wal_autocheckpoint=0; INSERT INTO velkorn VALUES (1, '1066', 10, "
               "14, 'Hastings')",
               nullptr, nullptr, nullptr);
  std::string wal = read_file(path + "-wal"), shm = read_file(path + "-shm");
  sqlite3_close(db);  // checkpoints and removes the log
  write_file(path + "-wal", wal);
  write_file(path + "-shm", shm);
}

TEST(ImportReplace, LogsOfAnEarlierDatabaseAreNeverApplied) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  make_wal_database(dir / "wal.db");
  for (const char *suffix : {"", "-wal"})
    write_file(dir / "copy.db" + suffix, read_file(dir / "wal.db" + suffix));
  ASSERT_EQ(stored_rows(dir / "copy.db"), "1 1066 10/14 Hastings\n") << "the log holds the row";
  // Replaced with -f, the database goes with its logs.
  run_result r = run_program(kImporter, {"-f", dir / "wal.db", dir / "events.tsv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stored_rows(dir / "wal.db"), "1 1969 7/20 Moon\n");
  // Logs without their database may be the last changes of one that was
  // moved away: they are refused, and kept.
  make_wal_database(dir / "moved.db");
  std::filesystem::rename(dir / "moved.db", dir / "elsewhere.db");
  write_file(dir / "gone.db-journal", "a journal");
  struct {
    const char *log;
    std::string err;
  } cases[] = {
      {"moved.db-wal", dir / "moved.db-wal is left from an earlier " + dir / "moved.db" +
                           " and would be applied to the new one; move or remove it"},
      {"gone.db-journal", dir / "gone.db-journal is left from an earlier " + dir / "gone.db" +
                              " and would be applied to the new one; move or remove it"},
  };
  for (const auto &c : cases) {
    std::string db = dir / std::string(c.log).substr(0, std::string(c.log).find('-'));
    std::string before = read_file(dir / c.log);
    for (bool replace : {false, true}) {
      std::vector<std::string> args = {db, dir / "events.tsv"};
      if (replace) args.insert(args.begin(), "-f");
      r = run_program(kImporter, args);
      EXPECT_EQ(r.err, "velkorn-import: " + c.err + "\n") << c.log;
      EXPECT_EQ(r.status, 1) << c.log;
      EXPECT_FALSE(std::filesystem::exists(db)) << c.log;
      EXPECT_EQ(read_file(dir / c.log), before) << c.log;
    }
  }
  // The database a symbolic link points to keeps its logs beside its own
  // file: a log beside the link is another database's.
  make_database(dir / "real.db", {{"1066", 10, 14, "Hastings"}});
  ASSERT_EQ(symlink("real.db", (dir / "link.db").c_str()), 0);
  write_file(dir / "link.db-wal", "a log");
  r = run_program(kImporter, {"-f", dir / "link.db", dir / "events.tsv"});
  EXPECT_EQ(r.err, "velkorn-import: " + dir / "link.db-wal is left from an earlier " +
                       dir / "link.db" +
                       " and would be applied to the new one; move or remove it\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::filesystem::read_symlink(dir / "link.db"), "real.db");
  EXPECT_EQ(read_file(dir / "link.db-wal"), "a log");
}

TEST(ImportReplace, ADatabaseInUseIsNotReplaced) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  // A reader inside a transaction, and a connection that only holds a
  // database in WAL mode open (its -wal stays while it does).
  struct {
    const char *name, *journal_mode, *sql;
  } cases[] = {
      {"a reader in a transaction", "DELETE", "BEGIN; SELECT count(*) FROM velkorn"},
      {"an idle connection in WAL mode", "WAL", "SELECT count(*) FROM velkorn"},
  };
  for (const auto &c : cases) {
    make_database(dir / "busy.db", {{"1066", 10, 14, "Hastings"}});
    run_sql(dir / "busy.db", std::string("PRAGMA journal_mode=") + c.journal_mode);
    run_result r;
    {
      writer reader(dir / "busy.db", c.sql);
      r = run_program(kImporter, {"-f", dir / "busy.db", dir / "events.tsv"});
    }
    EXPECT_EQ(r.err, "velkorn-import: " + dir / "busy.db" +
                         " is in use by another program; it is not replaced\n")
        << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"busy.db", "events.tsv"}))
        << c.name;
    EXPECT_EQ(stored_rows(dir / "busy.db"), "1 1066 10/14 Hastings\n") << c.name;
    for (const char *suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(dir / "busy.db" + suffix);
  }
}

// Another program puts a database of its own at DATABASE while the import
// writes the new one (the shim renames it there as the new file is
// synced): what it put there is kept, and the import leaves nothing.
TEST(ImportReplace, ADatabasePutInPlaceDuringTheImportIsKept) {
  for (bool nameless_refused : {false, true}) {
    temp_dir dir;
    write_file(dir / "events.tsv", kMoon);
    make_database(dir / "old.db", {{"1066", 10, 14, "Hastings"}});
    make_database(dir / "other.db", {{"1815", 6, 18, "Waterloo"}});
    run_options options;
    options.preload = kFileCallsShim;
    options.environment = {"FILE_CALLS_RENAME_FROM=" + dir / "other.db",
                           "FILE_CALLS_RENAME_TO=" + dir / "old.db"};
    if (nameless_refused) refuse_files_without_a_name(&options);
    run_result r = run_program(kImporter, {"-f", dir / "old.db", dir / "events.tsv"}, options);
    EXPECT_EQ(r.err, "velkorn-import: " + dir / "old.db" +
                         " changed during the import; it is not replaced\n")
        << nameless_refused;
    EXPECT_EQ(r.status, 1) << nameless_refused;
    EXPECT_EQ(stored_rows(dir / "old.db"), "1 1815 6/18 Waterloo\n") << nameless_refused;
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"events.tsv", "old.db"}))
        << nameless_refused;
  }
}

// A database kept with its journal (journal_mode=PERSIST), whose header
// is zeroed once each write is done, holds no write left unfinished: it is
// replaced, and the journal goes with it.
TEST(ImportReplace, ADatabaseWithAFinishedJournalIsReplaced) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  make_database(dir / "kept.db", {{"1066", 10, 14, "Hastings"}});
  run_sql(dir / "kept.db",
          "PRAGMA journal_mode=PERSIST; INSERT INTO velkorn (year, month, day, "
          "text) VALUES ('1815', 6, 18, 'Waterloo')");
  ASSERT_GT(std::filesystem::file_size(dir / "kept.db-journal"), 0u);
  run_result r = run_program(kImporter, {"-f", dir / "kept.db", dir / "events.tsv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stored_rows(dir / "kept.db"), "1 1969 7/20 Moon\n");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"events.tsv", "kept.db"}));
}

// What a writer cut short leaves: a database whose file holds half of a
// transaction's pages and a hot journal that rolls them back. Read
// without its journal, the file shows what never was.
void make_crashed_write(const std::string &path) {
  std::vector<row> rows;
  std::vector<std::string> texts;
  for (int i = 0; i < 60; i++)
    texts.push_back("Hastings, part " + std::to_string(i) + " " + std::string(200, 'x'));
  for (const std::string &text : texts) rows.push_back({"1066", 10, 14, text.c_str()});
  std::string work = path + ".work";
  make_database(work, rows);
  sqlite3 *db = nullptr;
  sqlite3_open(work.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN; UPDATE velkorn SET text = 'half-written'",
               nullptr, nullptr, nullptr);
  sqlite3_db_cacheflush(db);  // the changed pages reach the file, the commit does not
  write_file(path, read_file(work));
  write_file(path + "-journal", read_file(work + "-journal"));
  sqlite3_close(db);
  std::filesystem::remove(work);
}

// The old database as a program that opens it finds it, SQLite applying
// any log beside it: its integrity, its rows, whether they hold the
// half-written transaction, and the start of the first. What a failed or
// interrupted replace must keep.
std::string kept(const std::string &path) {
  std::string check;
  for (const auto &r : read_rows(path, "PRAGMA integrity_check", true)) check += r[0];
  std::string rows = stored_rows(path);
  return check + ": " + std::to_string(std::count(rows.begin(), rows.end(), '\n')) + " rows, " +
         (rows.find("half-written") != std::string::npos ? "half-written" : "whole") + ", " +
         rows.substr(0, std::min(rows.find('\n'), std::size_t{29}));
}

// Runs the importer with args under that fault.
run_result import_with_fault(const std::vector<std::string> &args, const std::string &fault,
                             const std::string &on) {
  return run_program(kStrace, strace_arguments(kImporter, args, fault, on));
}

// The old database's states whose logs hold what its file does not.
struct old_state {
  const char *name;
  void (*make)(const std::string &path);
  const char *kept;  // what kept() tells of it, kept whole
};
const old_state kHotJournal = {"a hot journal", make_crashed_write,
                               "ok: 60 rows, whole, 1 1066 10/14 Hastings, part 0"};
const old_state kCommittedWal = {"a committed -wal", make_wal_database,
                                 "ok: 1 rows, whole, 1 1066 10/14 Hastings"};

// The names in folder that an import may have left: hidden ones.
std::vector<std::string> hidden_names(const std::string &folder) {
  std::vector<std::string> hidden;
  for (const std::string &name : folder_names(folder))
    if (name[0] == '.') hidden.push_back(name);
  return hidden;
}

// How a replace of an old database at db in state, with the importer's
// calls under fault, ended: how the run ended, what db held after it, and
// the hidden names left in its folder.
struct replace_outcome {
  run_result run;
  std::string kept;
  std::vector<std::string> hidden;
};

// Makes the old database, replaces it under fault and removes what is
// left, for the next case.
replace_outcome replace_under_fault(const old_state &state, const temp_dir &dir,
                                    const std::string &fault, const std::string &on) {
  std::string db = dir / "old.db";
  state.make(db);
  replace_outcome outcome;
  outcome.run = import_with_fault({"-f", db, dir / "events.tsv"}, fault, on);
  outcome.kept = kept(db);
  outcome.hidden = hidden_names(dir.path());
  for (const char *suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
  return outcome;
}

// Replaces made while strace makes the importer's calls fail, or makes
// signals land on them, in a folder with a TSV input.
class ReplaceUnderFault : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!can_inject_faults(&why)) GTEST_SKIP() << why;
    write_file(dir / "events.tsv", kMoon);
  }
  temp_dir dir;
  const std::string db = dir / "old.db";
};

// With -f the old database's logs were removed before the new file was
// in place: a replace that then failed kept a file whose hot journal or
// committed -wal was gone. The old database and what its logs hold stay,
// whatever fails.
TEST_F(ReplaceUnderFault, AFailedReplaceKeepsWhatTheOldLogsHold) {
  struct {
    const char *name;
    old_state state;
    std::string fault, on, err;
  } cases[] = {
      {"a rename refused (a bind mount)", kHotJournal, "rename:error=EBUSY", "",
       "cannot replace " + db + ": Device or resource busy"},
      {"a rename refused (a bind mount)", kCommittedWal, "rename:error=EBUSY", "",
       "cannot replace " + db + ": Device or resource busy"},
      {"no name for the new file", kHotJournal, "linkat:error=EMLINK", "",
       "cannot create " + db + ": Too many links"},
      {"no name for the new file", kCommittedWal, "linkat:error=EMLINK", "",
       "cannot create " + db + ": Too many links"},
      {"a journal that cannot be removed", kHotJournal, "unlink:error=EACCES", db + "-journal",
       "cannot replace " + db + ": SQLite cannot roll back the write left unfinished in " + db +
           "-journal: disk I/O error"},
      {"a -shm that cannot be removed", kCommittedWal, "unlink:error=EACCES", db + "-shm",
       "cannot remove " + db + "-shm: Permission denied"},
  };
  for (const auto &c : cases) {
    std::string name = std::string(c.state.name) + ", " + c.name;
    replace_outcome outcome = replace_under_fault(c.state, dir, c.fault, c.on);
    EXPECT_EQ(outcome.run.err, "velkorn-import: " + c.err + "\n") << name;
    EXPECT_EQ(outcome.run.status, 1) << name;
    EXPECT_EQ(outcome.hidden, std::vector<std::string>{}) << name;
    EXPECT_EQ(outcome.kept, c.state.kept) << name;
  }
}

// A signal may land at any step of a replace: before the new file is in
// place, the old database keeps what it and its logs hold and the import
// ends by the signal; once it is in place, the import has succeeded
// (a signal on the rename once reported an import interrupted that had
// replaced the database).
TEST_F(ReplaceUnderFault, ASignalAtAnyStepOfAReplaceKeepsTheOldDatabaseOrEndsWithTheNew) {
  struct {
    const char *step;
    old_state state;
    std::string call, on;
    int sig;
    bool replaced;
  } cases[] = {
      {"SQLite opening the journal", kHotJournal, "openat", db + "-journal", SIGTERM, false},
      {"SQLite rolling the write back", kHotJournal, "pwrite64", db, SIGINT, false},
      {"SQLite removing the journal", kHotJournal, "unlink", db + "-journal", SIGHUP, false},
      {"SQLite opening the -wal", kCommittedWal, "openat", db + "-wal", SIGTERM, false},
      {"SQLite copying the -wal in", kCommittedWal, "pwrite64", db, SIGQUIT, false},
      {"SQLite removing the -wal", kCommittedWal, "unlink", db + "-wal", SIGINT, false},
      {"the -shm removed", kCommittedWal, "unlink", db + "-shm", SIGTERM, false},
      {"the new file named", kHotJournal, "linkat", "", SIGTERM, false},
      {"the new file named", kCommittedWal, "linkat", "", SIGHUP, false},
      {"the rename", kHotJournal, "rename", "", SIGTERM, true},
      {"the rename", kCommittedWal, "rename", "", SIGINT, true},
  };
  for (const auto &c : cases) {
    std::string name = std::string(c.state.name) + ", at " + c.step;
    std::string fault = c.call + ":signal=" + std::to_string(c.sig);
    replace_outcome outcome = replace_under_fault(c.state, dir, fault, c.on);
    EXPECT_EQ(outcome.run.status, c.replaced ? 0 : 128 + c.sig) << name << ": " << outcome.run.err;
    EXPECT_EQ(outcome.run.err, c.replaced ? "velkorn-import: imported 1 event from 1 file\n" : "")
        << name;
    EXPECT_EQ(outcome.kept, c.replaced ? "ok: 1 rows, whole, 1 1969 7/20 Moon" : c.state.kept)
        << name;
    EXPECT_EQ(outcome.hidden, std::vector<std::string>{}) << name;
  }
}

// SIGKILL cannot be caught: killed as it renames, the import leaves its
// complete file under a hidden name. The next import in that folder
// removes it, and any other that no running import holds, but nothing
// that is not surely one of them.
TEST_F(ReplaceUnderFault, WhatAKilledImportLeftIsRemovedByTheNext) {
  make_database(db, {{"1066", 10, 14, "Hastings"}});
  run_result r = import_with_fault({"-f", db, dir / "events.tsv"}, "rename:signal=SIGKILL", "");
  EXPECT_EQ(r.status, 128 + SIGKILL) << r.err;
  EXPECT_EQ(stored_rows(db), "1 1066 10/14 Hastings\n");
  std::vector<std::string> left = hidden_names(dir.path());
  ASSERT_EQ(left.size(), 1u);
  write_file(dir / ".velkorn-import-Ab3dE9", "");  // made, then killed at once
  // Files of the user's with names alike.
  write_file(dir / ".velkorn-import-notes", "");
  write_file(dir / ".velkorn-import-Xy7kQ2", "my own text\n");
  const std::vector<std::string> users = {".velkorn-import-Xy7kQ2", ".velkorn-import-notes"};
  // The next import, stopped once its own file has a hidden name, before
  // it renames it over old.db.
  std::vector<std::string> before = hidden_names(dir.path()), working;
  temp_dir side;
  started_program next =
      start_program(kStrace, strace_arguments(kImporter, {"-f", db, dir / "events.tsv"},
                                              "linkat:signal=SIGSTOP", "", side / "strace.log"));
  std::string own;  // its file, made once it has removed what killed ones left
  for (int waited = 0; own.empty() && waited < 20000; waited++, usleep(1000)) {
    working = hidden_names(dir.path());
    for (const std::string &name : working)
      if (std::count(before.begin(), before.end(), name) == 0) own = name;
  }
  EXPECT_EQ(working, (std::vector<std::string>{own, users[0], users[1]}));
  // Yet another import in the folder leaves the working one's file alone.
  r = run_program(kImporter, {dir / "new.db", dir / "events.tsv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hidden_names(dir.path()), working);
  ASSERT_TRUE(stopped_by_strace(side / "strace.log"));
  kill(only_child(next.pid), SIGCONT);
  r = finish_program(next);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stored_rows(db), "1 1969 7/20 Moon\n");
  EXPECT_EQ(hidden_names(dir.path()), users);
}

// A user's SQLite files under names that an import gives its hidden
// files, among them a backup of a chronology the importer made, are kept
// by every import beside them; what a killed import left is not.
TEST(ImportReplace, AUsersFilesUnderALeftoversNameAreKept) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  ASSERT_EQ(run_program(kImporter, {dir / "mine.db", dir / "events.tsv"}).status, 0);
  std::filesystem::rename(dir / "mine.db", dir / ".velkorn-import-backup");
  make_database(dir / ".velkorn-import-4242-0", {{"1066", 10, 14, "Hastings"}});
  const std::vector<std::string> users = {".velkorn-import-4242-0", ".velkorn-import-backup"};
  std::vector<std::string> kept;
  for (const std::string &name : users) kept.push_back(read_file(dir / name));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{dir / "new.db", dir / "events.tsv"},
        std::vector<std::string>{"-f", dir / "new.db", dir / "events.tsv"}}) {
    run_sql(dir / ".velkorn-import-Ab3dE9",
            "PRAGMA application_id=" + std::to_string(kBuildingStamp) + "; CREATE TABLE t (x)");
    run_result r = run_program(kImporter, args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(hidden_names(dir.path()), users) << args[0];
    for (std::size_t i = 0; i < users.size(); i++)
      EXPECT_TRUE(read_file(dir / users[i]) == kept[i]) << users[i] << " changed";
  }
}

// Once the old database is locked, only a program that ignores SQLite's
// locks can leave a journal beside it; if it holds an unfinished write,
// the replace stops, and the journal stays for SQLite to roll back.
TEST_F(ReplaceUnderFault, AJournalThatComesUnderTheLockIsKept) {
  make_crashed_write(dir / "crashed.db");
  const std::string journal = read_file(dir / "crashed.db-journal");
  for (const char *suffix : {"", "-journal"}) std::filesystem::remove(dir / "crashed.db" + suffix);
  make_database(db, {{"1066", 10, 14, "Hastings"}});
  const std::string old = read_file(db);
  // Stopped once it holds the lock: the first fcntl on the old file.
  temp_dir side;
  started_program replace =
      start_program(kStrace, strace_arguments(kImporter, {"-f", db, dir / "events.tsv"},
                                              "fcntl:signal=SIGSTOP", db, side / "strace.log"));
  ASSERT_TRUE(stopped_by_strace(side / "strace.log"));
  write_file(db + "-journal", journal);
  kill(only_child(replace.pid), SIGCONT);
  run_result r = finish_program(replace);
  EXPECT_EQ(r.err, "velkorn-import: " + db + " is in use by another program; it is not replaced\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(read_file(db + "-journal") == journal) << "the journal was changed or removed";
  EXPECT_TRUE(read_file(db) == old) << "the old database was changed";
  EXPECT_EQ(hidden_names(dir.path()), std::vector<std::string>{});
}

// Run from a folder of its own as a user who may write only there, with
// the names as typed: the file is made beside DATABASE, and messages name
// DATABASE, never a temporary file.
TEST(ImportReplace, MakesTheFileBesideARelativeDatabaseAndNamesItAsTyped) {
  temp_dir dir;
  chmod(dir.path().c_str(), 0777);
  write_file(dir / "events.tsv", kMoon);
  chmod((dir / "events.tsv").c_str(), 0644);
  mkdir((dir / "rodir").c_str(), 0555);
  std::string why;
  if (geteuid() == 0 && !can_run_as_nobody(&why)) GTEST_SKIP() << why;
  run_options as_user;
  as_user.cwd = dir.path();
  as_user.as_nobody = true;
  struct {
    const char *database;
    int status;
    std::string err;
  } cases[] = {
      {"out.db", 0, "velkorn-import: imported 1 event from 1 file\n"},
      {"nodir/out.db", 1,
       "velkorn-import: cannot create nodir/out.db: No such file or directory\n"},
      {"rodir/out.db", 1, "velkorn-import: cannot create rodir/out.db: Permission denied\n"},
  };
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, {c.database, "events.tsv"}, as_user);
    EXPECT_EQ(r.err, c.err) << c.database;
    EXPECT_EQ(r.status, c.status) << c.database;
  }
  EXPECT_EQ(stored_rows(dir / "out.db"), "1 1969 7/20 Moon\n");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"events.tsv", "out.db", "rodir"}));
}

}  // namespace

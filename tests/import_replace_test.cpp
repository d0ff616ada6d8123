// SPDX-License-Identifier: BSD-2-Clause
// What velkorn-import may replace, and how it makes and replaces
// DATABASE: it never destroys a file that is not a chronology, a failed
// import changes nothing, and the new file gets the mode, owner and place
// the user expects.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

TEST(ImportMain, FailedImportLeavesNoDatabaseAndKeepsAnExistingOne) {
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
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"bad.tsv", "good.tsv", "old.db"}));
}

mode_t mode_of(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Arguments swapped, with and without -f, never touch the user's files.
TEST(ImportSafety, SwappedArgumentsNeverReplaceAnInput) {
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
      {"TSV first", {dir / "events.tsv", dir / "events.db"},
       dir / "events.tsv is a text file, not an SQLite database; DATABASE comes first"},
      {"TSV first with -f", {"-f", dir / "events.tsv", dir / "events.db"},
       dir / "events.tsv is a text file, not an SQLite database; DATABASE comes first"},
      {"calendar first with -f", {"-f", dir / "calendar.mine", dir / "events.tsv"},
       dir / "calendar.mine is a text file, not an SQLite database; DATABASE comes first"},
      {"database as an input", {"-f", dir / "new.db", dir / "events.db"},
       dir / "events.db is an SQLite database, not an input; DATABASE comes first"},
      {"DATABASE as its own input", {"-f", dir / "events.db", dir / "events.db"},
       dir / "events.db is an SQLite database, not an input; DATABASE comes first"},
      {"a folder as DATABASE", {"-f", dir.path(), dir / "events.tsv"},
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

TEST(ImportSafety, RefusesAFifoAsDatabaseWithoutOpeningIt) {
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

TEST(ImportSafety, ReplacesAnExistingDatabaseOrEmptyFileWithF) {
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

TEST(ImportSafety, ReplacingALinkReplacesTheLinkNotItsTarget) {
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

TEST(ImportSafety, NewFileGetsTheModeTheUmaskAllows) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  for (int mask : {022, 077, 002}) {
    run_options options;
    options.umask = mask;
    std::string db = dir / ("umask" + std::to_string(mask) + ".db");
    run_result r = run_program(kImporter, {db, dir / "events.tsv"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of(db), 0666u & ~static_cast<unsigned>(mask)) << "umask " << mask;
  }
}

TEST(ImportSafety, ReplacedFileKeepsItsModeAndOwner) {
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
  run_sql(path, "PRAGMA journal_mode=WAL; CREATE TABLE velkorn (id INTEGER PRIMARY KEY, "
                "year TEXT, month INTEGER, day INTEGER, text TEXT)");
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0; INSERT INTO velkorn VALUES (1, '1066', 10, "
                   "14, 'Hastings')",
               nullptr, nullptr, nullptr);
  std::string wal = read_file(path + "-wal"), shm = read_file(path + "-shm");
  sqlite3_close(db);  // checkpoints and removes the log
  write_file(path + "-wal", wal);
  write_file(path + "-shm", shm);
}

TEST(ImportSafety, LogsOfAnEarlierDatabaseAreNeverApplied) {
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
}

TEST(ImportSafety, ADatabaseInUseIsNotReplaced) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  make_database(dir / "busy.db", {{"1066", 10, 14, "Hastings"}});
  sqlite3 *reader = nullptr;
  sqlite3_open((dir / "busy.db").c_str(), &reader);
  sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM velkorn", nullptr, nullptr, nullptr);
  run_result r = run_program(kImporter, {"-f", dir / "busy.db", dir / "events.tsv"});
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_EQ(r.err, "velkorn-import: " + dir / "busy.db" +
                       " is in use by another program; it is not replaced\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(stored_rows(dir / "busy.db"), "1 1066 10/14 Hastings\n");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"busy.db", "events.tsv"}));
}

// Run from a folder of its own as a user who may write only there, with
// the names as typed: the file is made beside DATABASE, and messages name
// DATABASE, never a temporary file.
TEST(ImportSafety, MakesTheFileBesideARelativeDatabaseAndNamesItAsTyped) {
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
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"events.tsv", "out.db", "rodir"}));
}

}  // namespace

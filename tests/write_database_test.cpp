// SPDX-License-Identifier: BSD-2-Clause
#include "writing/write_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures.h"
#include "writing/temporary_files.h"

namespace {

const event_list kEvents = [] {
  event_list events;
  events.add("1969", 7, 20, "Moon");
  events.add("1903", 12, 17, "Flight");
  events.add("1789", 7, 14, "Bastille");
  events.add("1950", 7, 20, "Before the Moon");
  events.add("1504", 2, 29, "Leap");
  return events;
}();

// How the tests write, as velkorn-import writes.
const write_settings kDefault;

// kEvents as stored: the rows of a day come in order of time, not in
// input order.
const std::string kStored =
    "1 1504 2/29 Leap\n2 1789 7/14 Bastille\n3 1950 7/20 Before the Moon\n"
    "4 1969 7/20 Moon\n5 1903 12/17 Flight\n";

TEST(WriteDatabase, GroupsRowsByDayInOrderOfTime) {
  temp_dir dir;
  std::string err;
  ASSERT_TRUE(write_database(dir / "out.db", false, kEvents, kDefault, &err)) << err;
  EXPECT_EQ(stored_rows(dir / "out.db"), kStored);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.db"});
}

TEST(WriteDatabase, MakesTheTableAndTheDayIndex) {
  temp_dir dir;
  std::string err;
  ASSERT_TRUE(write_database(dir / "out.db", false, kEvents, kDefault, &err)) << err;
  std::string plan;
  for (const auto &step : read_rows(dir / "out.db",
                                    "EXPLAIN QUERY PLAN SELECT * FROM velkorn "
                                    "WHERE day=20 AND month=7"))
    plan += step.back();
  EXPECT_NE(plan.find("USING INDEX velkorn_month_day"), std::string::npos) << plan;
}

TEST(WriteDatabase, RefusesAnExistingFileUnlessToldToReplaceIt) {
  temp_dir dir;
  make_database(dir / "out.db", {{"1066", 10, 14, "Hastings"}});
  std::string precious = read_file(dir / "out.db");
  std::string err;
  EXPECT_FALSE(write_database(dir / "out.db", false, kEvents, kDefault, &err));
  EXPECT_EQ(err, dir / "out.db" + ": exists (use -f to replace it)");
  EXPECT_EQ(read_file(dir / "out.db"), precious);
  ASSERT_TRUE(write_database(dir / "out.db", true, kEvents, kDefault, &err)) << err;
  EXPECT_EQ(stored_rows(dir / "out.db"), kStored);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.db"});
}

TEST(WriteDatabase, FailedWriteLeavesNothingBehind) {
  temp_dir dir;
  std::string err;
  EXPECT_FALSE(write_database(dir / "no/such/folder/out.db", false, kEvents, kDefault, &err));
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  // A directory in the way is refused before anything is written.
  mkdir((dir / "taken").c_str(), 0700);
  EXPECT_FALSE(write_database(dir / "taken", true, kEvents, kDefault, &err));
  EXPECT_EQ(err, dir / "taken" + " is a directory, not an SQLite database; DATABASE comes first");
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"taken"});
}

// Where the file system cannot make a file without a name, the database
// is built under a hidden name, which never stays behind.
TEST(WriteDatabase, TheNamedWayLeavesOnlyTheDatabase) {
  temp_dir dir;
  write_settings settings;
  settings.unnamed_files = false;
  std::string err;
  EXPECT_TRUE(write_database(dir / "out.db", false, kEvents, settings, &err)) << err;
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.db"}) << "a new file";
  EXPECT_TRUE(write_database(dir / "out.db", true, kEvents, settings, &err)) << err;
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.db"}) << "a replaced one";
  EXPECT_FALSE(write_database(dir / "out.db", false, kEvents, settings, &err));
  EXPECT_EQ(err, dir / "out.db" + ": exists (use -f to replace it)");
  EXPECT_FALSE(write_database(dir / "no/such/folder/out.db", false, kEvents, settings, &err));
  EXPECT_EQ(err, "cannot create " + dir / "no/such/folder/out.db" + ": No such file or directory");
  EXPECT_EQ(stored_rows(dir / "out.db"), kStored);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"out.db"});
}

// An SQLite file as an import being built leaves it: stamped, then
// killed.
void make_stamped_database(const std::string &path) {
  run_sql(path,
          "PRAGMA application_id=" + std::to_string(kBuildingStamp) + "; CREATE TABLE velkorn (x)");
}

// Only what a killed import left goes: a stamped database or an empty
// file, under a name the importer gives, that no import holds. A user's
// file of any name stays, an SQLite database too, and a copy of one the
// importer finished.
TEST(RemoveAbandonedFiles, RemovesOnlyWhatAKilledImportLeft) {
  temp_dir dir;
  std::string err;
  ASSERT_TRUE(write_database(dir / "finished.db", false, kEvents, kDefault, &err)) << err;
  const std::string finished = read_file(dir / "finished.db");
  struct {
    const char *name;
    void (*make)(const std::string &path, const std::string &finished);
    bool removed;
  } cases[] = {
      // What imports leave.
      {".velkorn-import-Ab3dE9", [](auto &p, auto &) { write_file(p, ""); }, true},
      {".velkorn-import-Q1w2E3", [](auto &p, auto &) { make_stamped_database(p); }, true},
      {".velkorn-import-4242-0", [](auto &p, auto &) { make_stamped_database(p); }, true},
      {".velkorn-import-2147483647-99", [](auto &p, auto &) { write_file(p, ""); }, true},
      // A user's files under names alike.
      {".velkorn-import-backup", [](auto &p, auto &) { make_database(p, {}); }, false},
      {".velkorn-import-Copy01", [](auto &p, auto &f) { write_file(p, f); }, false},
      {".velkorn-import-Xy7kQ2", [](auto &p, auto &) { write_file(p, "my own text\n"); }, false},
      {".velkorn-import-wal-01", [](auto &p, auto &) { make_stamped_database(p); }, false},
      // Longer names than the importer makes.
      {".velkorn-import-Ab3dE9x", [](auto &p, auto &) { make_stamped_database(p); }, false},
      {".velkorn-import-notes", [](auto &p, auto &) { write_file(p, ""); }, false},
      {".velkorn-import-21474836470-0", [](auto &p, auto &) { write_file(p, ""); }, false},
      {".velkorn-import-4242-100", [](auto &p, auto &) { make_stamped_database(p); }, false},
      {".velkorn-import-4242-", [](auto &p, auto &) { write_file(p, ""); }, false},
      {".velkorn-import--7", [](auto &p, auto &) { write_file(p, ""); }, false},
      // Not regular files.
      {".velkorn-import-Fo1der", [](auto &p, auto &) { mkdir(p.c_str(), 0700); }, false},
      {".velkorn-import-L1nked",
       [](auto &p, auto &) {
         make_stamped_database(p + "-target");
         symlink((p + "-target").c_str(), p.c_str());
       },
       false},
  };
  std::filesystem::remove(dir / "finished.db");
  for (const auto &c : cases) c.make(dir / c.name, finished);
  // One that a running import holds.
  make_stamped_database(dir / ".velkorn-import-Held42");
  int held = open((dir / ".velkorn-import-Held42").c_str(), O_RDONLY);
  ASSERT_TRUE(held >= 0 && claim_temporary_file(held));
  remove_abandoned_files(dir.path());
  close(held);
  for (const auto &c : cases)
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(dir / c.name)), c.removed)
        << c.name;
  EXPECT_TRUE(std::filesystem::exists(dir / ".velkorn-import-Held42")) << "held by an import";
  EXPECT_EQ(read_file(dir / ".velkorn-import-Copy01"), finished);
}

// The database a write leaves in place bears no stamp, so that a copy of
// it is never taken for what a killed import left, whichever way it was
// made.
TEST(WriteDatabase, TheFinishedDatabaseBearsNoStamp) {
  temp_dir dir;
  for (bool unnamed : {true, false}) {
    for (bool replace : {false, true}) {
      write_settings settings;
      settings.unnamed_files = unnamed;
      std::string err;
      ASSERT_TRUE(write_database(dir / "out.db", replace, kEvents, settings, &err)) << err;
      EXPECT_EQ(read_rows(dir / "out.db", "PRAGMA application_id")[0][0], "0")
          << (unnamed ? "unnamed" : "named") << (replace ? ", replaced" : ", new");
      EXPECT_EQ(read_rows(dir / "out.db", "PRAGMA integrity_check")[0][0], "ok");
    }
    std::filesystem::remove(dir / "out.db");
  }
}

}  // namespace

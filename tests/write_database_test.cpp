// SPDX-License-Identifier: BSD-2-Clause
#include "writing/write_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "fixtures.h"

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

}  // namespace

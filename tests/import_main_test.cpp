// SPDX-License-Identifier: BSD-2-Clause
// Runs velkorn-import as a process, then velkorn on what it made.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "process.h"

namespace {

const std::string kImporter = IMPORT_BINARY;
const std::string kVelkorn = VELKORN_BINARY;

TEST(ImportMain, ImportedEventsAreTodaysEntries) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  write_file(dir / "events.tsv",
             "year\tmonth\tday\ttext\n1969\t7\t20\tApollo 11 lands on the Moon\n"
             "1789\t7\t14\tThe Bastille is stormed\n");
  write_file(dir / "calendar.test",
             "07/20\tFirst Viking lander touches down on Mars,\n\t1976\n"
             "07/20\tMoon Day\n"
             "# a comment\n");
  run_result imported =
      run_program(kImporter, {dir / "events.tsv", dir / "calendar.test"}, {});
  EXPECT_EQ(imported.status, 1) << "the database argument is missing";
  imported = run_program(kImporter, {dir / "out.db", dir / "events.tsv", dir / "calendar.test"});
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(imported.err,
            "velkorn-import: imported 3 events from 2 files; skipped 1 entry without a "
            "year and 1 other line\n");
  ASSERT_EQ(imported.status, 0);
  run_options on_july_20;
  on_july_20.now = utc_epoch(2025, 7, 20, 9, 0);
  run_result shown = run_program(kVelkorn, {"-d", dir / "out.db"}, on_july_20);
  EXPECT_EQ(shown.out,
            "1969 - Apollo 11 lands on the Moon\n"
            "1976 - First Viking lander touches down on Mars\n");
  EXPECT_EQ(shown.status, 0);
}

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
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"bad.tsv", "good.tsv", "old.db"}));
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// velkorn-import under resource limits: too little memory, too small a
// file size or a full disk ends it in one error line, and writes nothing; an include
// that could hold it forever or exhaust it is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

TEST(ImportLimits, RunningOutOfMemoryNamesTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  // A sparse file of a terabyte: zeros, without a line end.
  write_file(dir / "huge", "");
  if (truncate((dir / "huge").c_str(), 1LL << 40) != 0)
    GTEST_SKIP() << "the file system cannot hold a sparse file of 1 TB: " << strerror(errno);
  run_options small;
  small.memory_limit = 128LL << 20;
  run_result r = run_program(kImporter, {dir / "new.db", dir / "events.tsv", dir / "huge"}, small);
  EXPECT_EQ(r.err, "velkorn-import: " + dir / "huge" + ": out of memory\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.db"));
}

TEST(FileSizeLimit, EndsInOneErrorLine) {
  temp_dir dir;
  write_events(dir / "events.tsv", 20000);
  run_options limited;
  limited.file_size_limit = 64 * 1024;
  run_result r = run_program(kImporter, {dir / "new.db", dir / "events.tsv"}, limited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("velkorn-import: cannot write " + dir / "new.db" + ": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"events.tsv"});
}

// A full disk is said to be one, with the system's reason, not taken for
// a failing disk; and nothing is left on it, whichever way the file is
// made.
TEST(FullDisk, SaysSoAndLeavesNothing) {
  temp_dir dir;
  write_events(dir / "events.tsv", 20000);
  small_file_system disk(64 * 1024);
  std::string why;
  if (!disk.mounted(&why)) GTEST_SKIP() << why;
  for (bool nameless_refused : {false, true}) {
    const char *way = nameless_refused ? "made under a hidden name" : "made without a name";
    run_options options;
    if (nameless_refused) refuse_files_without_a_name(&options);
    run_result r = run_program(kImporter, {disk / "new.db", dir / "events.tsv"}, options);
    EXPECT_EQ(r.err, "velkorn-import: cannot write " + disk / "new.db" +
                         ": database or disk is full (No space left on device)\n")
        << way;
    EXPECT_EQ(r.status, 1) << way;
    EXPECT_EQ(folder_names(disk.path()), std::vector<std::string>{}) << way;
  }
}

// A usage screen asked for that does not reach standard output is a
// failure, said on standard error.
TEST(FullDisk, AUsageScreenThatCannotBeWrittenFails) {
  run_options full, closed;
  full.stdout_path = "/dev/full";
  closed.close_stdout = true;
  struct {
    const char *name;
    const char *option;
    const run_options &options;
    std::string err;
  } cases[] = {
      {"--help to a full device", "--help", full, "No space left on device"},
      {"-h to a full device", "-h", full, "No space left on device"},
      {"--help with standard output closed", "--help", closed, "Bad file descriptor"},
  };
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, {c.option}, c.options);
    EXPECT_EQ(r.err, "velkorn-import: cannot write the usage: " + c.err + "\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

// An include is the file's author's choice, not the user's: one that
// could hold the import forever, fill its memory or its stack is refused.
TEST(ImportLimits, IncludesThatCouldHangOrExhaustTheImportAreRefused) {
  temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  write_file(dir / "fifo.cal", "07/20\tMoon, 1969\n#include \"pipe\"\n");
  write_file(dir / "zero.cal", "07/20\tMoon, 1969\n#include \"/dev/zero\"\n");
  // Eight thousand files deep, each including the next.
  for (int i = 0; i < 8000; i++)
    write_file(dir / ("deep" + std::to_string(i) + ".cal"),
               "#include \"deep" + std::to_string(i + 1) + ".cal\"\n07/20\tMoon, 1969\n");
  write_file(dir / "deep8000.cal", "07/20\tMoon, 1969\n");
  struct {
    const char *input;
    std::string err;
  } cases[] = {
      {"fifo.cal", "fifo.cal:2: cannot include pipe: not a regular file"},
      {"zero.cal", "zero.cal:2: cannot include /dev/zero: not a regular file"},
      {"deep0.cal", "./deep199.cal:1: includes nested too deeply"},
  };
  run_options options;
  options.cwd = dir.path();
#if !defined(__SANITIZE_ADDRESS__)
  options.memory_limit = 512LL << 20;  // should the device be read after all
#endif
  for (const auto &c : cases) {
    run_result r = finish_program(start_program(kImporter, {"new.db", c.input}, options), 20);
    EXPECT_FALSE(r.timed_out) << c.input;
    EXPECT_EQ(r.err, "velkorn-import: " + c.err + "\n") << c.input;
    EXPECT_EQ(r.status, 1) << c.input;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "new.db"));
}

}  // namespace

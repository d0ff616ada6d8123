// SPDX-License-Identifier: BSD-2-Clause
// velkorn-import under resource limits: too little memory or too small a
// file size ends it in one error line, and writes nothing.
#include <gtest/gtest.h>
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

TEST(ImportSafety, RunningOutOfMemoryNamesTheInput) {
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

}  // namespace

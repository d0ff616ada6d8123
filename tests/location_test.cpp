// SPDX-License-Identifier: BSD-2-Clause
#include "location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fixtures.h"

namespace {

// Captures what location writes to its two streams.
struct captured {
  // Both buffers and sizes are declared before the two streams, so they exist when open_memstream
  // stores into them as the members are initialised in order.
  char *out_text = nullptr, *err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE *out = open_memstream(&out_text, &out_size);
  FILE *err = open_memstream(&err_text, &err_size);
  std::string out_str() {
    // open_memstream updates out_text and out_size only on a flush or close, so without this the
    // string could miss what location wrote last.
    std::fflush(out);
    return std::string(out_text, out_size);
  }
  std::string err_str() {
    std::fflush(err);
    return std::string(err_text, err_size);
  }
  ~captured() {
    // Each stream is closed before its buffer is freed, since fclose may still write to the buffer
    // and move the pointer.
    std::fclose(out);
    std::fclose(err);
    std::free(out_text);
    std::free(err_text);
  }
};

// Runs the test body in a temporary working directory.
class LocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // getcwd with a null buffer and size 0 allocates the path, which TearDown frees.
    old_cwd_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    // The old directory is restored before dir_ is destroyed, so no later test runs inside a
    // removed directory.
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::free(old_cwd_);
  }
  temp_dir dir_;
  char *old_cwd_ = nullptr;
};

TEST_F(LocationTest, FileExistsTellsReadableFilesFromMissingOnes) {
  write_file("present", "x");
  EXPECT_EQ(file_exists("present"), 1);
  EXPECT_EQ(file_exists("absent"), 0);
  // An empty path counts as missing, not as the current directory.
  EXPECT_EQ(file_exists(""), 0);
}

TEST_F(LocationTest, UnreadableFileCountsAsMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read any file, so no file is unreadable";
  write_file("locked", "x");
  ASSERT_EQ(chmod("locked", 0), 0);
  EXPECT_EQ(file_exists("locked"), 0);
}

TEST_F(LocationTest, NamedFileIsUsedAsGivenWithoutLookingElsewhere) {
  write_file("mine.db", "x");
  write_file(local_database, "x");
  captured c;
  std::string path;
  ASSERT_TRUE(locate_database("mine.db", &path, c.out, c.err));
  EXPECT_EQ(path, "mine.db");
  EXPECT_EQ(c.out_str(), "");
  EXPECT_EQ(c.err_str(), "");
}

TEST_F(LocationTest, MissingNamedFileFailsOnStandardOutputEvenWithAFixedPlaceFilled) {
  write_file(local_database, "x");
  captured c;
  std::string path;
  // With a name given, the file at local_database is not fallen back to.
  EXPECT_FALSE(locate_database("gone.db", &path, c.out, c.err));
  EXPECT_EQ(c.out_str(), "Could not find velkorn database: gone.db\n");
  EXPECT_EQ(c.err_str(), "");
}

TEST_F(LocationTest, LocalPlaceIsChosenWithCalledIt) {
  if (file_exists(system_database))
    GTEST_SKIP() << system_database << " exists on this machine and comes first; "
                 << "the program's end-to-end tests cover this with a private /etc";
  write_file(local_database, "x");
  captured c;
  std::string path;
  // std::nullopt means nothing was named, so the fixed places are searched.
  ASSERT_TRUE(locate_database(std::nullopt, &path, c.out, c.err));
  EXPECT_EQ(path, "velkorn.db");
  // The expected text has no newline after it.
  EXPECT_EQ(c.out_str(), "called it");
}

TEST_F(LocationTest, NothingNamedAndNothingFoundFailsOnStandardError) {
  if (file_exists(system_database))
    GTEST_SKIP() << system_database << " exists on this machine; "
                 << "the program's end-to-end tests cover this with a private /etc";
  captured c;
  std::string path;
  EXPECT_FALSE(locate_database(std::nullopt, &path, c.out, c.err));
  EXPECT_EQ(c.out_str(), "");
  // Nothing was named here, so the message ends with an empty name after the colon.
  EXPECT_EQ(c.err_str(), "Error: Could not find database: \n");
}

}  // namespace

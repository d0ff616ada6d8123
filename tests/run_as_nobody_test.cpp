// SPDX-License-Identifier: BSD-2-Clause
// Runs as the user nobody reach their program and a working folder
// wherever the tests run: the checkout, with the build folder where the
// programs lie and the tests work, may be in a folder that only its owner
// may enter (/root, or a home folder on Debian since bookworm).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures.h"
#include "import_process.h"
#include "process.h"

namespace {

class RunAsNobody : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!can_run_as_nobody(&why)) GTEST_SKIP() << why;
    struct stat folder {};
    ASSERT_EQ(stat(private_.path().c_str(), &folder), 0);
    ASSERT_EQ(folder.st_mode & 07777, 0700u) << "the program's folder is not private";
    std::filesystem::copy_file("/bin/sh", program_);
    caller_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(private_.path());
  }

  void TearDown() override {
    if (!caller_cwd_.empty()) std::filesystem::current_path(caller_cwd_);
  }

  // Says who runs it, and fails where it cannot enter its working folder.
  const std::vector<std::string> args_ = {"-c", "id -u && test -x ."};
  const std::string nobody_ = "65534\n";
  temp_dir private_;  // like a private checkout's build folder
  std::string program_ = private_ / "sh";
  std::filesystem::path caller_cwd_;
};

TEST_F(RunAsNobody, TheProgramRunnerGivesItTheProgramAndAFolder) {
  run_options options;
  options.as_nobody = true;
  run_result r = run_program(program_, args_, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, nobody_);
  EXPECT_EQ(r.status, 0);
}

TEST_F(RunAsNobody, TheImportRunnerGivesItTheProgramAndAFolder) {
  import_setup setup;
  setup.unprivileged = true;
  run_result r = run_import(program_, args_, setup);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, nobody_);
  EXPECT_EQ(r.status, 0);
}

}  // namespace

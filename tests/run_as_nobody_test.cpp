// SPDX-License-Identifier: BSD-2-Clause
// Runs as the user nobody reach the program wherever it was built: the
// checkout may lie in a folder that only its owner may enter (/root, or a
// home folder on Debian since bookworm), which nobody cannot.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    std::filesystem::copy_file("/usr/bin/id", program_);
  }

  // The user's id, as seen by a run that is switched to nobody.
  const std::string nobody_ = "65534\n";
  temp_dir private_;  // like the build folder of a checkout in /root
  std::string program_ = private_ / "id";
};

TEST_F(RunAsNobody, TheProgramRunnerReachesAProgramInAPrivateFolder) {
  run_options options;
  options.as_nobody = true;
  run_result r = run_program(program_, {"-u"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, nobody_);
  EXPECT_EQ(r.status, 0);
}

TEST_F(RunAsNobody, TheImportRunnerReachesAProgramInAPrivateFolder) {
  import_setup setup;
  setup.unprivileged = true;
  run_result r = run_import(program_, {"-u"}, setup);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, nobody_);
  EXPECT_EQ(r.status, 0);
}

}  // namespace

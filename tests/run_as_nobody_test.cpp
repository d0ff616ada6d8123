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
#include "process.h"
#include "shared_names.h"

namespace {

// The settings under which a case runs program with args as nobody.
struct runner_case {
  const char *name;
  run_options options;
};

std::string runner_case_name(const ::testing::TestParamInfo<runner_case> &info) {
  return info.param.name;
}

void PrintTo(const runner_case &c, std::ostream *os) { *os << c.name; }

class RunAsNobody : public ::testing::TestWithParam<runner_case> {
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

  temp_dir private_;  // like a private checkout's build folder
  std::string program_ = private_ / "sh";
  std::filesystem::path caller_cwd_;
};

TEST_P(RunAsNobody, GetsItsProgramAndAFolderItCanEnter) {
  run_options options = GetParam().options;
  std::string why;
  if (options.now >= 0 && !can_fake_clock(&why)) GTEST_SKIP() << why;
  options.as_nobody = true;
  // Says who runs it, and fails where it cannot enter its working folder.
  run_result r = run_program(program_, {"-c", "id -u && test -x ."}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "65534\n");
  EXPECT_EQ(r.status, 0);
}

// As velkorn's cases run, with the clock frozen: libfaketime is loaded
// only after the switch to nobody. As the importer's cases run, without.
run_options with_frozen_clock() {
  run_options options;
  options.now = kMarch5;
  return options;
}

INSTANTIATE_TEST_SUITE_P(Runners, RunAsNobody,
                         ::testing::Values(runner_case{"ProgramRunner", with_frozen_clock()},
                                           runner_case{"ImportRunner", {}}),
                         runner_case_name);

}  // namespace

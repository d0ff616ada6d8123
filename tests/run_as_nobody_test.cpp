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

// How a case runs program with args as nobody: through one of the runners.
struct runner_case {
  const char *name;
  run_result (*run)(const std::string &program, const std::vector<std::string> &args);
};

run_result through_program_runner(const std::string &program,
                                  const std::vector<std::string> &args) {
  run_options options;
  options.as_nobody = true;
  return run_program(program, args, options);
}

run_result through_import_runner(const std::string &program,
                                 const std::vector<std::string> &args) {
  import_setup setup;
  setup.unprivileged = true;
  return run_import(program, args, setup);
}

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
  // Says who runs it, and fails where it cannot enter its working folder.
  run_result r = GetParam().run(program_, {"-c", "id -u && test -x ."});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "65534\n");
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Runners, RunAsNobody, ::testing::Values(
    runner_case{"ProgramRunner", through_program_runner},
    runner_case{"ImportRunner", through_import_runner}),
    runner_case_name);

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// The velkorn that is shipped answers as the build the tests run.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// The shipped binary is linked statically, where libfaketime cannot reach
// its clock, so it is checked against the tested twin at the real time:
// both runs of a pair fall in the same second, so even the random pick
// must agree.
TEST(ShippedBinary, AnswersAsTheTestedBuild) {
  const std::string &shipped = kShippedVelkorn;
  if (shipped == kVelkorn) GTEST_SKIP() << "this build tests the shipped binary itself";
  temp_dir dir;
  std::vector<row> rows;
  std::vector<std::string> texts;
  for (int month = 1; month <= 12; month++)
    for (int day = 1; day <= 31; day++)
      texts.push_back("event of " + std::to_string(month) + "/" + std::to_string(day));
  for (int i = 0; i < 12 * 31; i++) {
    rows.push_back({"1901", 1 + i / 31, 1 + i % 31, texts[i].c_str()});
    rows.push_back({"1902", 1 + i / 31, 1 + i % 31, "the second"});
  }
  make_database(dir / "year.db", rows);
  write_file(dir / "text.db", "not a database");
  std::vector<std::vector<std::string>> cases = {
      {"-d", dir / "year.db"},    {"-r", "-d", dir / "year.db"}, {"--help"},          {"-d"},
      {"-d", dir / "missing.db"}, {"-d", dir / "text.db"},       {"a", "b", "c", "d"}};
  for (const auto &args : cases) {
    run_result tested, ours;
    for (int attempt = 0; attempt < 20; attempt++) {
      std::time_t before = std::time(nullptr);
      tested = run_program(kVelkorn, args);
      ours = run_program(shipped, args);
      if (std::time(nullptr) == before) break;
    }
    std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(ours.out, tested.out) << shown;
    std::string expected_err = tested.err;
    for (size_t at; (at = expected_err.find(kVelkorn)) != std::string::npos;)
      expected_err.replace(at, kVelkorn.size(), shipped);
    EXPECT_EQ(ours.err, expected_err) << shown;
    EXPECT_EQ(ours.status, tested.status) << shown;
  }
}

}  // namespace

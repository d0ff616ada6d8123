// SPDX-License-Identifier: BSD-2-Clause
// Feeds arbitrary argument vectors through the option scan, the choice of
// the database file and the rest of a run. The input is the arguments,
// separated by NUL bytes. Runs happen in a scratch folder that holds, when
// VELKORN_FUZZ_DB names a database, copies of it at the local fixed place
// and as "a.db".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define main velkorn_main
#include "../src/main.cpp"
#undef main

namespace {

// Arguments that name paths outside the scratch folder could reach
// devices that block (/dev/stdin); the scan and location still see every
// other byte string.
bool stays_in_scratch(const std::string &arg) { return arg.find('/') == std::string::npos; }

// The scratch folder, removed with what the runs left in it when the
// fuzzing ends.
char scratch[] = "/tmp/velkorn-fuzz-args-XXXXXX";
void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) std::abort();
  std::atexit(remove_scratch);
  const char *seed = std::getenv("VELKORN_FUZZ_DB");
  if (seed != nullptr) {
    std::filesystem::copy_file(seed, "velkorn.db");
    std::filesystem::copy_file(seed, "a.db");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> args = {"velkorn"};
  std::string current;
  for (std::size_t i = 0; i < size; i++) {
    if (data[i] == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(current);
  for (const std::string &arg : args)
    if (!stays_in_scratch(arg)) return 0;
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  velkorn_main(static_cast<int>(args.size()), argv.data());
  events.clear();
  return 0;
}

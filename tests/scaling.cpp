// SPDX-License-Identifier: BSD-2-Clause
#include "scaling.h"

#include <algorithm>
#include <sstream>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// An import of the file at path, with the peak memory and processor time
// of velkorn-import alone.
run_result measured_import(const temp_dir &dir, const std::string &path,
                           const std::vector<std::string> &options) {
  std::vector<std::string> args = {dir / "figures", kImporter};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-f", dir / "out.db", path});
  run_result r = run_program(MEASURED_RUN, args);
  std::istringstream figures(read_file(dir / "figures"));
  figures >> r.max_rss_kib >> r.cpu_seconds;
  return r;
}

// The least processor time of two imports of the file at path (the other
// run's time holds what a busy machine added) and its peak memory.
run_result cheapest_import(const temp_dir &dir, const std::string &path,
                           const std::vector<std::string> &options) {
  run_result best;
  for (int run = 0; run < 2; run++) {
    run_result r = measured_import(dir, path, options);
    if (run == 0 || r.cpu_seconds < best.cpu_seconds) best = r;
  }
  return best;
}

std::string figures(const run_result &r) {
  return std::to_string(r.cpu_seconds) + " s, " + std::to_string(r.max_rss_kib) + " KiB, status " +
         std::to_string(r.status) + (r.err.empty() ? "" : ": " + r.err.substr(0, 200));
}

}  // namespace

::testing::AssertionResult grows_linearly(const std::string &name,
                                          const std::function<std::string(int times)> &make,
                                          const std::vector<std::string> &options) {
  temp_dir dir;
  write_file(dir / name, make(1));
  run_result once = cheapest_import(dir, dir / name, options);
  write_file(dir / name, make(10));
  run_result tenfold = cheapest_import(dir, dir / name, options);
  // A run too short to time is counted as a millisecond.
  double time = tenfold.cpu_seconds / std::max(once.cpu_seconds, 0.001);
  double memory = static_cast<double>(tenfold.max_rss_kib) / std::max(once.max_rss_kib, 1L);
  std::string shown = "once: " + figures(once) + "; ten times: " + figures(tenfold);
  if (once.status != tenfold.status)
    return ::testing::AssertionFailure() << "the runs ended differently; " << shown;
  if (time > kMostGrowth || memory > kMostGrowth)
    return ::testing::AssertionFailure()
           << "ten times the input took " << time << " times the time and " << memory
           << " times the memory; " << shown;
  return ::testing::AssertionSuccess();
}

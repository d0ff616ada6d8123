// SPDX-License-Identifier: BSD-2-Clause
// How velkorn-import's new database reaches the disk, as its system calls
// show: its data before it gets its name, then the folder that holds the
// name, and its descriptor let go; with a file made without a name and,
// where the file system cannot make one, with a hidden name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// A call that file_calls_shim.cpp recorded: "fsync FD PATH",
// "close FD PATH", "link FROM TO" or "rename FROM TO".
struct call {
  std::string name, first, second;
};

std::vector<call> calls_in(const std::string &log) {
  std::vector<call> calls;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::size_t a = line.find(' '), b = line.find(' ', a + 1);
    calls.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return calls;
}

// The calls as the log shows them, for a failure's message.
std::string shown(const std::vector<call> &calls) {
  std::string text;
  for (const call &c : calls) text += "  " + c.name + " " + c.first + " " + c.second + "\n";
  return text;
}

// The position of the first call from `from` on that matches, or -1.
template <typename Match>
long find_call(const std::vector<call> &calls, long from, Match match) {
  for (long i = std::max(from, 0L); i < static_cast<long>(calls.size()); i++)
    if (match(calls[i])) return i;
  return -1;
}

// The descriptor of the file that ends up named path: followed back
// through the links and renames that named it, to a descriptor's own name
// (/proc/self/fd/N) or a name it was made under. "" if none.
std::string descriptor_of(const std::vector<call> &calls, std::string path) {
  for (auto k = calls.rbegin(); k != calls.rend(); ++k) {
    if ((k->name != "link" && k->name != "rename") || k->second != path) continue;
    if (k->first.rfind("/proc/self/fd/", 0) == 0) return k->first.substr(14);
    path = k->first;
  }
  long made = find_call(calls, 0, [&](const call &k) {
    return (k.name == "fsync" || k.name == "close") && k.second == path;
  });
  return made >= 0 ? calls[made].first : "";
}

TEST(ImportDurability, TheFileReachesTheDiskBeforeItsNameAndItsFolderAfter) {
  struct {
    const char *name;
    bool replace;
    bool nameless_refused;  // the file system cannot make a file without a name
  } cases[] = {
      {"a new database", false, false},
      {"a replaced database", true, false},
      {"a new database, made under a hidden name", false, true},
      {"a replaced database, made under a hidden name", true, true},
  };
  for (const auto &c : cases) {
    temp_dir dir;
    write_file(dir / "events.tsv", kMoon);
    std::string db = dir / "new.db";
    if (c.replace) make_database(db, {{"1066", 10, 14, "Hastings"}});
    run_options options;
    options.preload = kFileCallsShim;
    options.environment = {"FILE_CALLS_LOG=" + dir / "calls"};
    if (c.nameless_refused) refuse_files_without_a_name(&options);
    std::vector<std::string> args = {db, dir / "events.tsv"};
    if (c.replace) args.insert(args.begin(), "-f");
    run_result r = run_program(kImporter, args, options);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(stored_rows(db), "1 1969 7/20 Moon\n") << c.name;
    std::vector<call> calls = calls_in(read_file(dir / "calls"));
    long named = find_call(calls, 0, [&](const call &k) {
      return (k.name == "link" || k.name == "rename") && k.second == db;
    });
    ASSERT_GE(named, 0) << c.name << ": never named\n" << shown(calls);
    std::string fd = descriptor_of(calls, db);
    ASSERT_NE(fd, "") << c.name << ": no descriptor of the new file\n" << shown(calls);
    long synced =
        find_call(calls, 0, [&](const call &k) { return k.name == "fsync" && k.first == fd; });
    EXPECT_GE(synced, 0) << c.name << ": its data never reaches the disk\n" << shown(calls);
    EXPECT_LT(synced, named) << c.name << ": named before its data reached the disk\n"
                             << shown(calls);
    long folder_synced = find_call(
        calls, named, [&](const call &k) { return k.name == "fsync" && k.second == dir.path(); });
    EXPECT_GT(folder_synced, named) << c.name << ": the folder is not synced after the name\n"
                                    << shown(calls);
    long closed =
        find_call(calls, named, [&](const call &k) { return k.name == "close" && k.first == fd; });
    EXPECT_GT(closed, named) << c.name << ": its descriptor is never closed\n" << shown(calls);
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"calls", "events.tsv", "new.db"}))
        << c.name;
  }
}

}  // namespace

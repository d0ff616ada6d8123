// SPDX-License-Identifier: BSD-2-Clause
// velkorn's command line as a user types it: the usage screen, the
// arguments, the database it chooses among the fixed places, the entries
// of the day in any time zone, and the failures, each with its exact
// output, the stream each text goes to and its exit status; and a
// database in a working folder deeper than PATH_MAX.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

const std::string kUsage =
    "Velkorn\nBased on Harvolt's Tempolith\n"
    "Usage: " +
    kVelkorn +
    " [-d databasefile] [-r] [--help] \n\n"
    "-d databasefile : specify the database file to use. \n "
    "                 Will try /etc/velkorn.db or ./velkorn.db if not specified or found.\n"
    "-r              : print a single random entry for the day\n"
    "                  (otherwise print all entries)\n"
    "--help          : print this help\n";

// Which fixed places hold a database: the working directory's
// velkorn.db, /etc/velkorn.db, both or neither. "Any" leaves /etc alone,
// for runs that never look there.
enum class places { any, local, system, both, none };

struct cli_case {
  const char *name;               // the case's name in test reports
  std::vector<std::string> args;  // {name} stands for a fixture's path
  std::string out;
  std::string err;  // {usage} stands for the usage screen
  int status;
  places where = places::any;
  long long now = kMarch5;
  std::string tz = "UTC";
  std::string faketime = "";  // a libfaketime setting instead of now
};

std::string case_name(const ::testing::TestParamInfo<cli_case> &info) { return info.param.name; }

// Shows a case's command line beside its name in test reports.
void PrintTo(const cli_case &c, std::ostream *os) {
  *os << "velkorn";
  for (const std::string &a : c.args) *os << ' ' << a;
}

class CliTest : public ::testing::TestWithParam<cli_case> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    const temp_dir &d = *dir_;
    mkdir((d / "cwd").c_str(), 0700);
    mkdir((d / "empty").c_str(), 0700);
    make_database(d / "named.db", {{"1803", 3, 5, "named one"},
                                   {"1804", 3, 4, "named on the fourth"},
                                   {"1805", 3, 5, "named two"},
                                   {"1806", 5, 3, "named in May"},
                                   {"1807", 3, 5, "named three"},
                                   {"1808", 2, 29, "named on the leap day"}});
    make_database(d / "cwd/velkorn.db", {{"1900", 3, 5, "local"}});
    make_database(d / "cwd/-r", {{"2001", 3, 5, "the file called -r"}});
    // SQLite would take a name that starts with file: as a URI naming uri.db.
    make_database(d / "cwd/file:uri.db", {{"2002", 3, 5, "the file called file:uri.db"}});
    make_database(d / "cwd/uri.db", {{"2003", 3, 5, "the file called uri.db"}});
    make_database(d / "system.db", {{"1950", 3, 5, "system"}});
    make_database(d / "quiet.db", {{"1999", 1, 1, "another day"}});
    make_database(d / "nulls.db", {{nullptr, 3, 5, "no year"}, {"1999", 3, 5, nullptr}});
    make_database(d / "short.db", {{"44", 3, 5, "short year"}, {"-300", 3, 5, "BC"}});
    run_sql(d / "notable.db", "CREATE TABLE other (x)");
    run_sql(d / "narrow.db",
            "CREATE TABLE velkorn (id, year, day, month);"
            "INSERT INTO velkorn VALUES (1, '1999', 5, 3)");
    write_file(d / "text.db", "not a database, just some text\n");
    mkdir((d / "folder.db").c_str(), 0700);
    mkfifo((d / "fifo.db").c_str(), 0600);
    // SQLite's own limit on a path is 512 bytes.
    std::string deep = d.path();
    for (int i = 0; i < 6; i++) {
      deep += "/" + std::string(100, 'a' + i);
      mkdir(deep.c_str(), 0700);
    }
    // (made at a short path first: the fixtures' SQLite stops at 512 bytes too)
    make_database(d / "long.db", {{"1700", 3, 5, "found by a long path"}});
    std::filesystem::rename(d / "long.db", deep + "/long.db");
    names_ = {{"{named}", d / "named.db"},   {"{missing}", d / "missing.db"},
              {"{quiet}", d / "quiet.db"},   {"{nulls}", d / "nulls.db"},
              {"{short}", d / "short.db"},   {"{notable}", d / "notable.db"},
              {"{narrow}", d / "narrow.db"}, {"{text}", d / "text.db"},
              {"{long}", deep + "/long.db"}, {"{folder}", d / "folder.db"},
              {"{fifo}", d / "fifo.db"},     {"{usage}", kUsage}};
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::string expand(std::string s) {
    for (const auto &[name, value] : names_)
      for (size_t at; (at = s.find(name)) != std::string::npos;) s.replace(at, name.size(), value);
    return s;
  }

  static inline temp_dir *dir_ = nullptr;
  static inline std::map<std::string, std::string> names_;
};

TEST_P(CliTest, Run) {
  const cli_case &c = GetParam();
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  run_options options;
  options.now = c.now;
  options.tz = c.tz;
  options.faketime = c.faketime;
  bool local = c.where == places::local || c.where == places::both;
  options.cwd = *dir_ / (local ? "cwd" : "empty");
  if (c.where != places::any) {
    if (!can_fake_etc(&why)) GTEST_SKIP() << why;
    bool system = c.where == places::system || c.where == places::both;
    options.etc_database = system ? *dir_ / "system.db" : "";
  }
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(expand(a));
  run_result r = run_program(kVelkorn, args, options);
  std::string shown = ::testing::PrintToString(args);
  EXPECT_EQ(r.out, expand(c.out)) << shown;
  EXPECT_EQ(r.err, expand(c.err)) << shown;
  EXPECT_EQ(r.status, c.status) << shown;
}

const std::string kNamed = "1803 - named one\n1805 - named two\n1807 - named three\n";

INSTANTIATE_TEST_SUITE_P(
    Usage, CliTest,
    ::testing::Values(cli_case{"Help", {"--help"}, "", "{usage}", 0},
                      cli_case{"DashDAlone", {"-d"}, "", "{usage}", 0},
                      cli_case{"DashDLast", {"-r", "-d"}, "", "{usage}", 0},
                      cli_case{"HelpAfterAFile", {"-d", "{missing}", "--help"}, "", "{usage}", 0},
                      cli_case{"HelpAsTheFileName", {"-d", "--help"}, "", "{usage}", 0},
                      cli_case{"DashDAsTheFileName", {"-d", "-d"}, "", "{usage}", 0},
                      cli_case{"FourArguments", {"a", "b", "c", "d"}, "", "{usage}", 1},
                      cli_case{
                          "FourArgumentsWithHelp", {"--help", "b", "c", "d"}, "", "{usage}", 1},
                      cli_case{"FourOptions", {"-d", "{named}", "-r", "-r"}, "", "{usage}", 1}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Location, CliTest,
    ::testing::Values(
        cli_case{"LocalPlace", {}, "called it1900 - local\n", "", 0, places::local},
        cli_case{"SystemPlace", {}, "1950 - system\n", "", 0, places::system},
        cli_case{"SystemPlaceFirst", {}, "1950 - system\n", "", 0, places::both},
        cli_case{"NoPlace", {}, "", "Error: Could not find database: \n", 1, places::none},
        cli_case{"NamedFileOverPlaces", {"-d", "{named}"}, kNamed, "", 0, places::both},
        cli_case{"MissingNamedFile",
                 {"-d", "{missing}"},
                 "Could not find velkorn database: {missing}\n",
                 "",
                 1,
                 places::both},
        // An empty name, as from -d "$DB" with DB unset, is no file: the fixed
        // places are not read instead.
        cli_case{
            "EmptyName", {"-d", ""}, "Could not find velkorn database: \n", "", 1, places::both},
        cli_case{"PathOver512Bytes", {"-d", "{long}"}, "1700 - found by a long path\n", "", 0},
        cli_case{"NameThatLooksLikeAUri",
                 {"-d", "file:uri.db"},
                 "2002 - the file called file:uri.db\n",
                 "",
                 0,
                 places::local}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliTest,
    ::testing::Values(
        cli_case{"DashX", {"-x"}, "called it1900 - local\n", "", 0, places::local},
        cli_case{"DashH", {"-h"}, "called it1900 - local\n", "", 0, places::local},
        cli_case{"HelpLookalikes",
                 {"--HELP", "-help", "--help=yes"},
                 "called it1900 - local\n",
                 "",
                 0,
                 places::local},
        cli_case{"OptionLookalikes",
                 {"-rd", "-R", "-D"},
                 "called it1900 - local\n",
                 "",
                 0,
                 places::local},
        cli_case{"ThreeWords", {"a", "b", "c"}, "called it1900 - local\n", "", 0, places::local},
        cli_case{"RandomTwice", {"-r", "-r"}, "called it1900 - local\n", "", 0, places::local},
        // -rx is no -r: every entry of the day is printed, not one of them.
        cli_case{"RandomLookalike", {"-rx", "-d", "{named}"}, kNamed, "", 0},
        cli_case{"SecondNameWins", {"-d", "-d", "{named}"}, kNamed, "", 0},
        cli_case{
            "FileNamedDashR", {"-d", "-r"}, "2001 - the file called -r\n", "", 0, places::local}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Entries, CliTest,
    ::testing::Values(
        cli_case{"NoneToday", {"-d", "{quiet}"}, "", "", 0},
        cli_case{"RandomOfNone", {"-r", "-d", "{quiet}"}, "", "", 0},
        cli_case{"NullYearAndText", {"-d", "{nulls}"}, " - no year\n1999 - \n", "", 0},
        cli_case{"ShortYears", {"-d", "{short}"}, "44 - short year\n-300 - BC\n", "", 0},
        cli_case{"LeapDay",
                 {"-d", "{named}"},
                 "1808 - named on the leap day\n",
                 "",
                 0,
                 places::any,
                 utc_epoch(2024, 2, 29, 12, 0)},
        cli_case{
            "MarchFirst", {"-d", "{named}"}, "", "", 0, places::any, utc_epoch(2025, 3, 1, 12, 0)},
        // Shortly after midnight local time the new day counts, whatever UTC says.
        cli_case{"LocalDateAhead",
                 {"-d", "{named}"},
                 kNamed,
                 "",
                 0,
                 places::any,
                 utc_epoch(2025, 3, 4, 11, 30),
                 "Pacific/Auckland"},
        cli_case{"LocalDateBehind",
                 {"-d", "{named}"},
                 "1804 - named on the fourth\n",
                 "",
                 0,
                 places::any,
                 utc_epoch(2025, 3, 5, 4, 30),
                 "America/New_York"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Failures, CliTest,
    ::testing::Values(cli_case{"Directory",
                               {"-d", "{folder}"},
                               "",
                               "Error: Could not open database: {folder}: is a directory\n",
                               1},
                      // A FIFO would block a reader until some writer came.
                      cli_case{"Fifo",
                               {"-d", "{fifo}"},
                               "",
                               "Error: Could not open database: {fifo}: not a regular file\n",
                               1},
                      // A device is no database either, /dev/null included.
                      cli_case{"DevNull",
                               {"-d", "/dev/null"},
                               "",
                               "Error: Could not open database: /dev/null: not a regular file\n",
                               1},
                      cli_case{"NoDatabase",
                               {"-d", "{text}"},
                               "",
                               "Error: Could not read database: {text}: file is not a database\n",
                               1},
                      cli_case{
                          "NoTable",
                          {"-d", "{notable}"},
                          "",
                          "Error: Could not read database: {notable}: no such table: velkorn\n",
                          1},
                      cli_case{"TooFewColumns",
                               {"-d", "{narrow}"},
                               "",
                               "Error: Could not read database: {narrow}: "
                               "table velkorn has fewer than five columns\n",
                               1},
                      // A year past what the C library can break down: the clock is to
                      // blame, not the database.
                      cli_case{"NoLocalDate",
                               {"-d", "{named}"},
                               "",
                               "Error: Could not read the local date\n",
                               1,
                               places::any,
                               -1,
                               "UTC",
                               "+67768036191676800"}),
    case_name);

// A chain of folders in parent whose path is longer than PATH_MAX,
// removed with what is in it when the object goes (a path that long is
// out of reach of the usual removal).
class deep_folder {
 public:
  explicit deep_folder(const std::string &parent) : parent_(parent), path_(parent) {
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; fd >= 0 && path_.size() <= PATH_MAX; i++) {
      std::string name(200, static_cast<char>('a' + i % 26));
      int next = mkdirat(fd, name.c_str(), 0755) == 0
                     ? openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY)
                     : -1;
      close(fd);
      fd = next;
      names_.push_back(name);
      path_ += "/" + name;
    }
    if (fd >= 0) close(fd);
  }
  ~deep_folder() { remove_below(open(parent_.c_str(), O_RDONLY | O_DIRECTORY), 0); }
  deep_folder(const deep_folder &) = delete;
  deep_folder &operator=(const deep_folder &) = delete;
  const std::string &path() const { return path_; }

 private:
  // Removes the chain from level on, below the folder open as fd.
  void remove_below(int fd, std::size_t level) {
    if (fd < 0) return;
    if (level == names_.size()) {
      DIR *files = fdopendir(fd);
      if (files == nullptr) return;
      while (dirent *f = readdir(files))
        if (std::strcmp(f->d_name, ".") != 0 && std::strcmp(f->d_name, "..") != 0)
          unlinkat(dirfd(files), f->d_name, 0);
      closedir(files);
      return;
    }
    remove_below(openat(fd, names_[level].c_str(), O_RDONLY | O_DIRECTORY), level + 1);
    unlinkat(fd, names_[level].c_str(), AT_REMOVEDIR);
    close(fd);
  }

  std::string parent_, path_;
  std::vector<std::string> names_;
};

// A database that velkorn-import writes in a working folder deeper than
// PATH_MAX, velkorn reads there by its relative name, named or found.
TEST(DeepFolder, ReadsWhatTheImporterWroteThere) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  deep_folder deep(dir.path());
  ASSERT_GT(deep.path().size(), static_cast<std::size_t>(PATH_MAX));
  write_file(dir / "events.tsv", "1999\t3\t5\tan event deep down\n");
  run_options options;
  options.cwd = deep.path();
  run_result imported = run_program(kImporter, {"velkorn.db", dir / "events.tsv"}, options);
  ASSERT_EQ(imported.status, 0) << imported.err;
  options.now = kMarch5;
  run_result named = run_program(kVelkorn, {"-d", "velkorn.db"}, options);
  EXPECT_EQ(named.out, "1999 - an event deep down\n");
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(named.status, 0);
  if (!can_fake_etc(&why)) GTEST_SKIP() << why;
  options.etc_database = "";
  run_result found = run_program(kVelkorn, {}, options);
  EXPECT_EQ(found.out, "called it1999 - an event deep down\n");
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.status, 0);
}

}  // namespace

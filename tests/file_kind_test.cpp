// SPDX-License-Identifier: BSD-2-Clause
#include "writing/file_kind.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

#include "fixtures.h"

namespace {

// One row of the parameterised table. make builds whatever should stand at the path before
// check_database runs. err is the exact message expected, and an empty err means the check must
// return true and write nothing.
struct database_case {
  const char *name;
  std::function<void(const std::string &path)> make;  // what stands at path
  // Passed straight to check_database. The cases show that it lets an existing database, an empty
  // file or a dangling link be overwritten, but never lets a file of another kind through.
  bool replace;
  const char *err;  // "" when allowed; "P" stands for the path
};

// Writes a real one-row database through make_database, so the file begins with a genuine header
// and passes the checks that text and binary files fail.
void sqlite_file(const std::string &path) { make_database(path, {{"1066", 10, 14, "Hastings"}}); }

// Leaves a socket file at path by binding a Unix stream socket there; closing the descriptor does
// not unlink the file, so it is still there for the check.
void unix_socket(const std::string &path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than sun_path holds, so the zeroed struct always keeps a
  // terminating NUL; a longer path would be cut short.
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  // An ASSERT in a void helper returns only from the helper; the failure is still recorded against
  // the test, and the path is printed with it.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << path;
  close(fd);
}

// Replaces each 'P' with path, resuming the search after the inserted path so that a 'P' inside
// the path is never replaced again. With path "/t/x", "P-wal is left from an earlier P" becomes
// "/t/x-wal is left from an earlier /t/x". An empty text stays empty, which is what the allowed
// cases compare err with.
std::string with_path(std::string text, const std::string &path) {
  for (size_t at = 0; (at = text.find('P', at)) != std::string::npos; at += path.size())
    text.replace(at, 1, path);
  return text;
}

// A text file is refused with the same message whatever replace is, so its kind is judged before
// replace is looked at. A leftover -wal or -journal beside the name is refused even when nothing
// stands at the name itself, while a leftover -shm is allowed.
const database_case kDatabaseCases[] = {
    {"Missing", [](const std::string &) {}, false, ""},
    {"DatabaseWithoutReplace", sqlite_file, false, "P: exists (use -f to replace it)"},
    {"DatabaseWithReplace", sqlite_file, true, ""},
    {"EmptyFileWithoutReplace", [](const std::string &p) { write_file(p, ""); }, false,
     "P: exists (use -f to replace it)"},
    {"EmptyFileWithReplace", [](const std::string &p) { write_file(p, ""); }, true, ""},
    {"TextFile", [](const std::string &p) { write_file(p, "1969\t7\t20\tMoon\n"); }, true,
     "P is a text file, not an SQLite database; DATABASE comes first"},
    {"TextFileWithoutReplace", [](const std::string &p) { write_file(p, "07/20\tMoon, 1969\n"); },
     false, "P is a text file, not an SQLite database; DATABASE comes first"},
    {"BinaryFile",
     [](const std::string &p) {
       // The literal is split so that the hex escape cannot take the letters after it as more hex
       // digits. The explicit length 6 keeps the embedded NUL bytes, at which a plain C-string
       // constructor would stop.
       write_file(p, std::string("\x7f"
                                 "ELF\0\1",
                                 6));
     },
     true, "P is a binary file, not an SQLite database; DATABASE comes first"},
    {"ShortSqliteHeader", [](const std::string &p) { write_file(p, "SQLite format"); }, true,
     "P is a text file, not an SQLite database; DATABASE comes first"},
    // The header ends in a NUL byte, which no text has.
    {"TextThatBeginsAsADatabaseDoes",
     [](const std::string &p) { write_file(p, "SQLite format 3 is how a database begins\n"); },
     true, "P is a text file, not an SQLite database; DATABASE comes first"},
    {"Directory", [](const std::string &p) { mkdir(p.c_str(), 0700); }, true,
     "P is a directory, not an SQLite database; DATABASE comes first"},
    {"Fifo", [](const std::string &p) { mkfifo(p.c_str(), 0600); }, true,
     "P is a FIFO, not an SQLite database; DATABASE comes first"},
    {"Socket", unix_socket, true, "P is a socket, not an SQLite database; DATABASE comes first"},
    {"LinkToDatabase",
     [](const std::string &p) {
       // The link's target is a real database under another name, so the check must follow the
       // link to accept it.
       sqlite_file(p + ".target");
       ASSERT_EQ(symlink((p + ".target").c_str(), p.c_str()), 0);
     },
     true, ""},
    {"LinkToTextFile",
     [](const std::string &p) {
       // The link's name says nothing of its kind; the refusal must come from the text file it
       // points to.
       write_file(p + ".tsv", "text\n");
       ASSERT_EQ(symlink((p + ".tsv").c_str(), p.c_str()), 0);
     },
     true, "P is a text file, not an SQLite database; DATABASE comes first"},
    {"LinkToDevice", [](const std::string &p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
     true, "P is a character device, not an SQLite database; DATABASE comes first"},
    {"DanglingLinkWithoutReplace",
     [](const std::string &p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); }, false,
     "P: exists (use -f to replace it)"},
    {"DanglingLinkWithReplace",
     [](const std::string &p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); }, true, ""},
    {"WalOfAnEarlierDatabase", [](const std::string &p) { write_file(p + "-wal", "log"); }, true,
     "P-wal is left from an earlier P and would be applied to the new one; move or remove it"},
    {"JournalOfAnEarlierDatabase", [](const std::string &p) { write_file(p + "-journal", "log"); },
     false,
     "P-journal is left from an earlier P and would be applied to the new one; move or "
     "remove it"},
    // Shared memory holds no data: the writer removes it.
    {"ShmOfAnEarlierDatabase", [](const std::string &p) { write_file(p + "-shm", "index"); }, false,
     ""},
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const database_case &c, std::ostream *out) { *out << c.name; }

class CheckDatabase : public testing::TestWithParam<database_case> {};

// The return value must be true exactly when err is expected empty. err itself must equal the
// filled-in message, so a refused case checks the full wording and an allowed one checks that
// nothing was written.
TEST_P(CheckDatabase, AllowsOnlyAChronologyOrNothing) {
  const database_case &c = GetParam();
  // Each case gets its own folder, so every file that make leaves, companions included, is removed
  // with it.
  temp_dir dir;
  std::string path = dir / "target";
  c.make(path);
  database_target target;
  std::string err;
  EXPECT_EQ(check_database(path, c.replace, &target, &err), *c.err == '\0') << err;
  EXPECT_EQ(err, with_path(c.err, path));
}

// Names each instance after its case, for example
// Cases/CheckDatabase.AllowsOnlyAChronologyOrNothing/Fifo. Gtest accepts only letters, digits and
// underscores in these names, which every case name keeps to.
INSTANTIATE_TEST_SUITE_P(Cases, CheckDatabase, testing::ValuesIn(kDatabaseCases),
                         [](const testing::TestParamInfo<database_case> &info) {
                           return std::string(info.param.name);
                         });

// When the name is a link, target records that it exists, is a link and reaches a file, and it
// takes inode, mode and owner from the file at the link's end.
TEST(CheckDatabase, DescribesTheFileAReplacementKeeps) {
  temp_dir dir;
  sqlite_file(dir / "real.db");
  // A mode set by hand, so comparing target.mode with 0640 shows that the permission bits come
  // from the file.
  chmod((dir / "real.db").c_str(), 0640);
  symlink("real.db", (dir / "link.db").c_str());
  database_target target;
  std::string err;
  ASSERT_TRUE(check_database(dir / "link.db", true, &target, &err)) << err;
  struct stat st;
  stat((dir / "real.db").c_str(), &st);
  EXPECT_TRUE(target.exists);
  EXPECT_TRUE(target.is_link);
  EXPECT_TRUE(target.has_file);
  EXPECT_EQ(target.ino, st.st_ino);
  EXPECT_EQ(target.mode, 0640u);
  EXPECT_EQ(target.uid, st.st_uid);
  // The same target is reused, so a missing name must reset exists and has_file rather than keep
  // the previous call's values.
  ASSERT_TRUE(check_database(dir / "missing.db", true, &target, &err)) << err;
  EXPECT_FALSE(target.exists);
  EXPECT_FALSE(target.has_file);
}

// Another database is an input like any file (velkorn's own databases
// are read); DATABASE is not, by any of its names.
TEST(CheckInput, RefusesDatabaseItselfButNotAnotherDatabase) {
  temp_dir dir;
  sqlite_file(dir / "old.db");
  write_file(dir / "new.db", "");
  write_file(dir / "events.tsv", "1969\t7\t20\tMoon\n");
  symlink("new.db", (dir / "alias").c_str());
  // The hard link has its own path and is no symbolic link, so only comparing the files
  // themselves, not their paths, can refuse it.
  link((dir / "new.db").c_str(), (dir / "hard-link").c_str());
  struct {
    const char *name;
    std::string file;
    std::string err;
  } cases[] = {
      {"text input", dir / "events.tsv", ""},
      {"another SQLite database", dir / "old.db", ""},
      {"DATABASE itself", dir / "new.db",
       dir / "new.db is DATABASE itself, not an input; DATABASE comes first"},
      {"a link to DATABASE", dir / "alias",
       dir / "alias is DATABASE itself, not an input; DATABASE comes first"},
      {"a hard link to DATABASE", dir / "hard-link",
       dir / "hard-link is DATABASE itself, not an input; DATABASE comes first"},
      {"missing, for the reader to report", dir / "missing.tsv", ""},
      {"a directory, for the reader to report", dir.path(), ""},
      {"standard input", "-", ""},
  };
  // Missing files, a directory and "-" all pass with an empty err; each case's name is streamed so
  // that a failure says which.
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(check_input(c.file, dir / "new.db", &err), c.err.empty()) << c.name;
    EXPECT_EQ(err, c.err) << c.name;
  }
}

}  // namespace

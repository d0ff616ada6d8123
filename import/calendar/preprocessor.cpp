// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/preprocessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "calendar/condition.h"
#include "failure.h"
#include "calendar/macros.h"
#include "paths.h"
#include "text_rules.h"

std::string system_calendar_folder = "/usr/share/calendar";

namespace {

// An #if, #ifdef or #ifndef whose #endif has not come yet.
struct conditional {
  std::string opened_by;  // "#if", "#ifdef" or "#ifndef", for an error
  long line;              // where it was opened
  bool outer_active;      // whether the lines around it are read
  bool active;            // whether the lines of the group at hand are read
  bool taken;             // whether a group has been chosen: later ones are not
  bool else_seen;
};

// A file being read: its text, ready for its directives, how far it has
// been read and the conditionals open in it.
struct open_file {
  std::string name;
  std::string text;
  std::size_t at = 0;
  long number = 0;  // of the line last taken
  std::vector<conditional> conditionals;
};

// The whole reading: the files open, the innermost last (read in a loop,
// so that no input can exhaust the program's stack), those read so far by
// device and inode, and the macros.
struct preprocessor {
  std::vector<open_file> files;
  std::set<std::pair<dev_t, ino_t>> files_read;
  macro_table macros;
};

bool is_active(const open_file &file) {
  return file.conditionals.empty() || file.conditionals.back().active;
}

// Takes the next line of file into *line, without its line end; false at
// the end.
bool take_line(open_file *file, std::string_view *line) {
  if (file->at >= file->text.size()) return false;
  std::string_view text = file->text;
  std::size_t end = text.find('\n', file->at);
  if (end == std::string_view::npos) end = text.size();
  *line = text.substr(file->at, end - file->at);
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  file->at = end + 1;
  file->number++;
  return true;
}

void open_text(preprocessor *p, const std::string &name, std::string text) {
  p->macros.input_bytes += text.size();
  drop_byte_order_mark(&text);
  open_file file;
  file.name = name;
  file.text = strip_comments(join_continued_lines(std::move(text)));
  p->files.push_back(std::move(file));
}

// Opens path for reading without blocking (a FIFO without a writer must
// not hold the import) and fills *st. Returns the descriptor of a regular
// file, or -1 with the errno in *error, or -1 for another kind of file.
int open_regular(const std::string &path, struct stat *st, int *error) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  *error = errno;
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0) *error = errno;
  else if (S_ISREG(st->st_mode)) return fd;
  else *error = S_ISDIR(st->st_mode) ? EISDIR : -1;
  close(fd);
  return -1;
}

// Reads the open file fd to its end into *bytes; false with errno set.
bool read_all(int fd, std::string *bytes) {
  char block[65536];
  while (true) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->append(block, static_cast<std::size_t>(n));
  }
}

// Follows "#include <included>" in line number of the file name.
bool follow_include(preprocessor *p, const std::string &name, long number,
                    const std::string &included, std::string *err) {
  auto failed = [&](int error) {
    return fail_at(err, name, number,
                   "cannot include " + included + ": " +
                       (error < 0 ? "not a regular file" : std::strerror(error)));
  };
  std::string path = included[0] == '/' ? included : folder_of(name) + "/" + included;
  struct stat st;
  int error = 0;
  int fd = open_regular(path, &st, &error);
  if (fd < 0 && error == ENOENT && included[0] != '/') {
    path = system_calendar_folder + "/" + included;
    fd = open_regular(path, &st, &error);
  }
  if (fd < 0) return failed(error);
  bool read_before = !p->files_read.insert({st.st_dev, st.st_ino}).second;
  bool too_deep = p->files.size() >= kDeepestInclude;
  std::string bytes;
  bool read = read_before || too_deep || read_all(fd, &bytes);
  error = errno;
  close(fd);
  if (read_before) return true;
  if (too_deep) return fail_at(err, name, number, "includes nested too deeply");
  if (!read) return failed(error);
  open_text(p, path, std::move(bytes));
  return true;
}

// The name in "#include <name>" or "#include \"name\""; false if the rest
// of the directive holds neither.
bool include_name(std::string_view rest, std::string *name) {
  rest = trim(rest);
  if (rest.size() < 2) return false;
  char close = rest[0] == '<' ? '>' : rest[0] == '"' ? '"' : '\0';
  std::size_t end = close ? rest.find(close, 1) : std::string_view::npos;
  if (end == std::string_view::npos || end == 1) return false;
  *name = std::string(rest.substr(1, end - 1));
  return true;
}

// The name that leads rest, or an empty one.
std::string_view leading_name(std::string_view rest) {
  rest = trim(rest);
  return rest.substr(0, name_length(rest, 0));
}

// Opens a conditional of file at its line, whose condition is read only
// where the lines around it are.
bool open_conditional(preprocessor *p, open_file *file, std::string_view directive,
                      std::string_view rest, std::string *err) {
  bool outer = is_active(*file), holds = false;
  if (outer) {
    std::string why;
    if (directive == "if") {
      if (!evaluate_condition(rest, &p->macros, &holds, &why))
        return fail_at(err, file->name, file->number, why.empty() ? "cannot read this #if" : why);
    } else {
      std::string_view name = leading_name(rest);
      if (name.empty())
        return fail_at(err, file->name, file->number,
                       "#" + std::string(directive) + " without a macro name");
      holds = is_defined(p->macros, name) == (directive == "ifdef");
    }
  }
  file->conditionals.push_back(
      {"#" + std::string(directive), file->number, outer, outer && holds, !outer || holds, false});
  return true;
}

// Moves file's innermost conditional on to its #elif, #else or #endif.
bool continue_conditional(preprocessor *p, open_file *file, std::string_view directive,
                          std::string_view rest, std::string *err) {
  std::string name = "#" + std::string(directive);
  if (file->conditionals.empty()) return fail_at(err, file->name, file->number, name + " without #if");
  conditional &open = file->conditionals.back();
  if (directive == "endif") {
    file->conditionals.pop_back();
    return true;
  }
  if (open.else_seen) return fail_at(err, file->name, file->number, name + " after #else");
  bool holds = directive == "else";
  if (directive == "elif" && open.outer_active && !open.taken) {
    std::string why;
    if (!evaluate_condition(rest, &p->macros, &holds, &why))
      return fail_at(err, file->name, file->number, why.empty() ? "cannot read this #elif" : why);
  }
  open.else_seen = directive == "else";
  open.active = open.outer_active && !open.taken && holds;
  open.taken = open.taken || open.active;
  return true;
}

// Obeys the directive line of the innermost file. Other directives than
// these (#pragma, #error, a line of '#' alone) are passed over, as are
// all but conditionals in a group that is switched off.
bool obey_directive(preprocessor *p, std::string_view line, std::string *err) {
  open_file &file = p->files.back();
  std::string_view rest = trim(line.substr(1));
  std::size_t length = name_length(rest, 0);
  std::string_view directive = rest.substr(0, length);
  rest.remove_prefix(length);
  if (directive == "if" || directive == "ifdef" || directive == "ifndef")
    return open_conditional(p, &file, directive, rest, err);
  if (directive == "elif" || directive == "else" || directive == "endif")
    return continue_conditional(p, &file, directive, rest, err);
  if (!is_active(file)) return true;
  std::string why;
  if (directive == "define" && !define_macro(&p->macros, rest, &why))
    return fail_at(err, file.name, file.number, "cannot read this #define: " + why);
  if (directive == "undef") {
    std::string_view name = leading_name(rest);
    if (name.empty()) return fail_at(err, file.name, file.number, "#undef without a macro name");
    undefine_macro(&p->macros, name);
  }
  if (directive == "include") {
    std::string included;
    if (!include_name(rest, &included))
      return fail_at(err, file.name, file.number, "cannot read this #include");
    std::string name = file.name;  // the include may move the file's record
    return follow_include(p, name, file.number, included, err);
  }
  return true;
}

bool is_followed_include(const open_file &file, std::string_view line) {
  return is_active(file) && leading_name(line.substr(1)) == "include";
}

}  // namespace

std::string join_continued_lines(std::string text) {
  if (text.find('\\') == std::string::npos) return text;
  std::string joined;
  joined.reserve(text.size());
  std::size_t ends_owed = 0;
  for (std::size_t at = 0; at < text.size();) {
    char c = text[at];
    if (c == '\\') {
      std::size_t end = text.find_first_not_of(" \t\r\f\v", at + 1);
      if (end != std::string::npos && text[end] == '\n') {
        ends_owed++;
        at = end + 1;
        continue;
      }
    }
    joined += c;
    at++;
    if (c == '\n') {
      joined.append(ends_owed, '\n');
      ends_owed = 0;
    }
  }
  joined.append(ends_owed, '\n');
  return joined;
}

std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t ends_owed = 0;  // line ends inside comments, owed after the line
  char quote = 0;             // the quote that the text is inside, if any
  for (std::size_t at = 0; at < text.size();) {
    char c = text[at];
    if (c == '\n') {
      out += c;
      out.append(ends_owed, '\n');
      ends_owed = 0;
      quote = 0;
      at++;
    } else if (quote != 0) {
      out += c;
      at++;
      if (c == '\\' && at < text.size() && text[at] != '\n') out += text[at++];
      else if (c == quote) quote = 0;
    } else if (text.compare(at, 2, "/*") == 0) {
      std::size_t end = text.find("*/", at + 2);
      std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
      for (std::size_t j = at; j < stop; j++) ends_owed += text[j] == '\n';
      at = stop;
    } else {
      if (c == '\'' || c == '"') quote = c;
      out += c;
      at++;
    }
  }
  out.append(ends_owed, '\n');
  return out;
}

bool preprocess(const std::string &name, std::string text, const line_reader &read,
                std::string *err) {
  preprocessor p;
  struct stat st;
  if (name != "-" && stat(name.c_str(), &st) == 0) p.files_read.insert({st.st_dev, st.st_ino});
  open_text(&p, name, std::move(text));
  std::string replaced;
  while (!p.files.empty()) {
    open_file &file = p.files.back();
    std::string_view line;
    if (!take_line(&file, &line)) {
      if (!file.conditionals.empty()) {
        const conditional &open = file.conditionals.back();
        return fail_at(err, file.name, open.line, "unterminated " + open.opened_by);
      }
      p.files.pop_back();
      continue;
    }
    // Checked here, before a directive is obeyed: a NUL would cut the
    // name of an include, and macros carry what a #define holds.
    if (!free_of_nul(line, file.name, file.number, err)) return false;
    if (!line.empty() && line[0] == '#') {
      // An include that is followed is not a line of its own: its file's
      // lines stand in its place.
      if (!is_followed_include(file, line) && !read({file.name, file.number, line, false}, err))
        return false;
      if (!obey_directive(&p, line, err)) return false;
      continue;
    }
    bool active = is_active(file);
    std::string_view shown = line;
    if (active && !p.macros.by_name.empty()) {
      std::string why;
      if (!replace_macros(&p.macros, line, &replaced, &why))
        return fail_at(err, file.name, file.number, why);
      shown = replaced;
    }
    if (!read({file.name, file.number, shown, active}, err)) return false;
  }
  return true;
}

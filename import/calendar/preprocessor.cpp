// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/preprocessor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "calendar/condition.h"
#include "calendar/macros.h"
#include "failure.h"
#include "kernel_files.h"
#include "paths.h"
#include "text_rules.h"

namespace {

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
  file->at = end + 1;
  file->number++;
  return true;
}

// text with every line end made LF, whether the file ended its lines
// with CRLF, LF or CR alone, and without a byte order mark at the start
// of any line: files joined by cat keep the marks of all but the first.
std::string unify_lines(std::string text) {
  std::size_t kept = 0;
  bool line_start = true;
  for (std::size_t at = 0; at < text.size();) {
    if (line_start && text.compare(at, kByteOrderMark.size(), kByteOrderMark) == 0)
      at += kByteOrderMark.size();
    if (at == text.size()) break;
    char c = text[at++];
    if (c == '\r') {
      c = '\n';
      if (at < text.size() && text[at] == '\n') at++;
    }
    text[kept++] = c;
    line_start = c == '\n';
  }
  text.resize(kept);
  return text;
}

void open_text(preprocessor *p, const std::string &name, std::string text) {
  p->macros.input_bytes += text.size();
  open_file file;
  file.name = name;
  file.text = strip_comments(join_continued_lines(unify_lines(std::move(text))));
  p->files.push_back(std::move(file));
}

// A file opened for an include.
struct include_file {
  int fd = -1;      // the plain file's descriptor, or -1
  int error = 0;    // why it could not be opened (errno), or 0
  std::string why;  // why there is no descriptor
};

// Opens path for reading without blocking (a FIFO without a writer must
// not hold the import) and fills *st: the descriptor of a plain file on
// disk, or why there is none.
include_file open_plain(const std::string &path, struct stat *st) {
  include_file file;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    file.why = std::strerror(errno);
    return file;
  }
  if (fstat(fd, st) != 0) file.why = std::strerror(errno);
  else if (S_ISDIR(st->st_mode)) file.why = std::strerror(EISDIR);
  else if (!S_ISREG(st->st_mode)) file.why = "not a regular file";
  else if (is_kernel_file(fd)) file.why = "not a plain file on disk";
  else file.fd = fd;
  if (file.fd < 0) close(fd);
  return file;
}

// Follows "#include <included>" in line number of the file name.
bool follow_include(preprocessor *p, const std::string &name, long number,
                    const std::string &included, std::string *err) {
  std::string path = included[0] == '/' ? included : folder_of(name) + "/" + included;
  struct stat st;
  include_file file = open_plain(path, &st);
  if (file.fd < 0 && file.error == ENOENT && included[0] != '/') {
    path = p->calendar_folder + "/" + included;
    file = open_plain(path, &st);
  }
  bool read_before = file.fd >= 0 && !p->files_read.insert({st.st_dev, st.st_ino}).second;
  bool too_deep = file.fd >= 0 && !read_before && p->files.size() >= kDeepestInclude;
  std::string bytes;
  if (file.fd >= 0 && !read_before && !too_deep)
    read_sized_file(file.fd, static_cast<std::uint64_t>(st.st_size), &bytes, &file.why);
  if (file.fd >= 0) close(file.fd);
  if (!file.why.empty())
    return fail_at(err, name, number, "cannot include " + included + ": " + file.why);
  if (too_deep) return fail_at(err, name, number, "includes nested too deeply");
  if (!read_before) open_text(p, path, std::move(bytes));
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
      if (!evaluate_condition("#if", rest, &p->macros, &holds, &why))
        return fail_at(err, file->name, file->number, why);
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
  if (file->conditionals.empty())
    return fail_at(err, file->name, file->number, name + " without #if");
  conditional &open = file->conditionals.back();
  if (directive == "endif") {
    file->conditionals.pop_back();
    return true;
  }
  if (open.else_seen) return fail_at(err, file->name, file->number, name + " after #else");
  bool holds = directive == "else";
  if (directive == "elif" && open.outer_active && !open.taken) {
    std::string why;
    if (!evaluate_condition("#elif", rest, &p->macros, &holds, &why))
      return fail_at(err, file->name, file->number, why);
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

// Closes the innermost file at its end; false with the reason if a
// conditional is left open in it.
bool end_file(preprocessor *p, std::string *err) {
  const open_file &file = p->files.back();
  if (!file.conditionals.empty()) {
    const conditional &open = file.conditionals.back();
    return fail_at(err, file.name, open.line, "unterminated " + open.opened_by);
  }
  p->files.pop_back();
  return true;
}

// Replaces the macros in a line that is read, the line then viewing the
// replaced text; false with the reason if they grow beyond their bound.
bool replace_line_macros(preprocessor *p, source_line *line, std::string *err) {
  if (!line->for_reader || p->macros.by_name.empty()) return true;
  std::string why;
  if (!replace_macros(&p->macros, line->text, &p->replaced, &why))
    return fail_at(err, std::string(line->file), line->number, why);
  line->text = p->replaced;
  return true;
}

}  // namespace

bool read_sized_file(int fd, std::uint64_t size, std::string *bytes, std::string *why) {
  bytes->clear();
  char block[65536];
  // One byte beyond the size is asked for, to learn whether there is more.
  while (bytes->size() <= size) {
    std::size_t wanted = std::min<std::uint64_t>(sizeof block, size + 1 - bytes->size());
    ssize_t n = read(fd, block, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(why, std::strerror(errno));
    if (n == 0) return true;
    bytes->append(block, static_cast<std::size_t>(n));
  }
  return fail(why, "not a plain file on disk (it holds more than its size says)");
}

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

void start_preprocessing(preprocessor *p, const std::string &name, std::string text,
                         const std::string &calendar_folder) {
  p->calendar_folder = calendar_folder;
  struct stat st;
  if (name != "-" && stat(name.c_str(), &st) == 0) p->files_read.insert({st.st_dev, st.st_ino});
  open_text(p, name, std::move(text));
}

pulled next_source_line(preprocessor *p, source_line *line, std::string *err) {
  if (!p->pending.empty()) {
    std::string directive = std::move(p->pending);
    p->pending.clear();
    if (!obey_directive(p, directive, err)) return pulled::error;
  }
  while (!p->files.empty()) {
    open_file &file = p->files.back();
    std::string_view text;
    if (!take_line(&file, &text)) {
      if (!end_file(p, err)) return pulled::error;
      continue;
    }
    // Checked here, before a directive is obeyed: a NUL would cut the
    // name of an include, and macros carry what a #define holds.
    if (!free_of_nul(text, file.name, file.number, err)) return pulled::error;
    *line = {file.name, file.number, text, false};
    if (!text.empty() && text[0] == '#') {
      // An include that is followed is not a line of its own: its file's
      // lines stand in its place. Any other directive is passed on, and
      // obeyed when the next line is pulled.
      if (!is_followed_include(file, text)) {
        p->pending = std::string(text);
        return pulled::line;
      }
      if (!obey_directive(p, text, err)) return pulled::error;
      continue;
    }
    line->for_reader = is_active(file);
    return replace_line_macros(p, line, err) ? pulled::line : pulled::error;
  }
  return pulled::end;
}

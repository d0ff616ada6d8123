// SPDX-License-Identifier: BSD-2-Clause
#include "readers/content_lines.h"

#include "text_rules.h"

namespace {

// How much of a stream is read at a time.
constexpr std::size_t kChunk = 64 * 1024;

// Reads on from reader->in, dropping the lines already read; false when
// nothing more comes (or the file was given whole). Views of the bytes
// held stay good only when it returns false: the first check tells the
// end before anything held is moved.
bool read_more(content_reader *reader) {
  using traits = std::istream::traits_type;
  if (reader->in == nullptr || traits::eq_int_type(reader->in->peek(), traits::eof())) return false;
  std::string &held = reader->held;
  held.erase(0, reader->at);
  reader->at = 0;
  std::size_t had = held.size();
  held.resize(had + kChunk);
  reader->in->read(&held[had], static_cast<std::streamsize>(kChunk));
  held.resize(had + static_cast<std::size_t>(reader->in->gcount()));
  reader->bytes = held;
  return held.size() > had;
}

// The line end of the line that starts line, from from on: an LF, or in
// a file of CR line ends a CR or an LF; npos when none is held.
std::size_t find_line_end(const content_reader &reader, std::string_view line, std::size_t from) {
  return line.find_first_of(reader.line_ends == content_reader::lf ? "\n" : "\r\n", from);
}

// Tells from the file's first line end, at line[end], how its lines end.
void learn_line_ends(content_reader *reader, std::string_view line, std::size_t end) {
  if (reader->line_ends != content_reader::unknown || end == line.size()) return;
  bool cr_alone = line[end] == '\r' && line.compare(end, 2, "\r\n") != 0;
  reader->line_ends = cr_alone ? content_reader::cr : content_reader::lf;
}

// The length of the line at reader->at without its line end, with *next
// set to its length with it. Reads on until the line end is known: a CR
// held last may be the first half of a CRLF.
std::size_t line_length(content_reader *reader, std::size_t *next) {
  for (std::size_t from = 0;;) {
    std::string_view line = reader->bytes.substr(reader->at);
    std::size_t end = find_line_end(*reader, line, from);
    bool cut = end == std::string_view::npos || (line[end] == '\r' && end + 1 == line.size());
    if (cut && read_more(reader)) {
      from = end == std::string_view::npos ? line.size() : end;
      continue;
    }
    if (end == std::string_view::npos) end = line.size();
    learn_line_ends(reader, line, end);
    *next = end + (line.compare(end, 2, "\r\n") == 0 ? 2 : end < line.size() ? 1 : 0);
    // In a file of LF line ends, the CR of a CRLF is found with its LF.
    if (end > 0 && end < line.size() && line[end] == '\n' && line[end - 1] == '\r') end--;
    return end;
  }
}

// Appends the line at reader->at to text, without its line end, and
// passes over it.
void take_line(content_reader *reader, std::string *text) {
  std::size_t next;
  std::size_t length = line_length(reader, &next);
  text->append(reader->bytes.substr(reader->at, length));
  reader->at += next;
}

bool more_to_read(content_reader *reader) {
  return reader->at < reader->bytes.size() || read_more(reader);
}

bool is_fold(content_reader *reader) {
  if (!more_to_read(reader)) return false;
  char c = reader->bytes[reader->at];
  return c == ' ' || c == '\t';
}

}  // namespace

pulled next_content_line(content_reader *reader, content_line *line, std::string *err) {
  while (more_to_read(reader)) {
    line->number = ++reader->number;
    line->group = line->name = line->params = line->value = {};
    line->text.clear();
    take_line(reader, &line->text);
    if (line->number == 1) drop_byte_order_mark(&line->text);
    while (is_fold(reader)) {
      reader->at++;
      take_line(reader, &line->text);
      reader->number++;
    }
    if (!free_of_nul(line->text, reader->name, line->number, err)) return pulled::error;
    if (!is_blank_line(line->text)) return pulled::line;
  }
  return pulled::end;
}

pulled next_continuation_line(content_reader *reader, content_line *line, std::string *err) {
  if (!more_to_read(reader)) return pulled::end;
  std::size_t next;
  std::size_t length = line_length(reader, &next);
  std::string_view text = reader->bytes.substr(reader->at, length);
  if (!is_blank_line(text)) return next_content_line(reader, line, err);
  line->number = ++reader->number;
  line->group = line->name = line->params = line->value = {};
  line->text.assign(text);
  reader->at += next;
  return pulled::line;
}

bool split_content_line(content_line *line) {
  line->group = line->name = line->params = line->value = {};
  std::string_view text = line->text;
  bool quoted = false;
  std::size_t colon = 0;
  for (; colon < text.size() && (quoted || text[colon] != ':'); colon++)
    if (text[colon] == '"') quoted = !quoted;
  if (colon == text.size()) return false;
  std::string_view head = text.substr(0, colon);
  std::size_t semicolon = head.find(';');
  std::string_view name = head.substr(0, semicolon);
  line->params = semicolon == std::string_view::npos ? std::string_view() : head.substr(semicolon);
  std::size_t dot = name.find('.');
  line->group = dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
  line->name = dot == std::string_view::npos ? name : name.substr(dot + 1);
  line->value = text.substr(colon + 1);
  return true;
}

namespace {

// Calls found with the name and value of each parameter in params (the
// name empty for a parameter without '='), until found returns true.
template <typename Found>
bool each_parameter(std::string_view params, Found found) {
  for (std::size_t at = 0; at < params.size();) {
    std::size_t start = ++at;  // past the ';'
    bool quoted = false;
    for (; at < params.size() && (quoted || params[at] != ';'); at++)
      if (params[at] == '"') quoted = !quoted;
    std::string_view param = params.substr(start, at - start);
    std::size_t equals = param.find('=');
    std::string_view name = equals == std::string_view::npos ? "" : param.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? param : param.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (found(trim(name), trim(value))) return true;
  }
  return false;
}

}  // namespace

std::string_view parameter(std::string_view params, std::string_view name) {
  std::string_view value;
  each_parameter(params, [&](std::string_view n, std::string_view v) {
    if (!same_ignoring_case(n, name)) return false;
    value = v;
    return true;
  });
  return value;
}

bool has_bare_parameter(std::string_view params, std::string_view word) {
  return each_parameter(params, [&](std::string_view n, std::string_view v) {
    return n.empty() && same_ignoring_case(v, word);
  });
}

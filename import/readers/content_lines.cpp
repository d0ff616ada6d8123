// SPDX-License-Identifier: BSD-2-Clause
#include "readers/content_lines.h"

#include "text_rules.h"

namespace {

// The end of the line that starts at at (its LF, or the end of bytes) and
// where the line after it starts.
std::size_t line_end(std::string_view bytes, std::size_t at, std::size_t *next) {
  std::size_t lf = bytes.find('\n', at);
  *next = lf == std::string_view::npos ? bytes.size() : lf + 1;
  std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
  return end > at && bytes[end - 1] == '\r' ? end - 1 : end;
}

bool is_fold(std::string_view bytes, std::size_t at) {
  return at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t');
}

}  // namespace

pulled next_content_line(content_reader *reader, content_line *line, std::string *err) {
  std::string_view bytes = reader->bytes;
  while (reader->at < bytes.size()) {
    std::size_t next;
    std::size_t end = line_end(bytes, reader->at, &next);
    line->number = ++reader->number;
    line->group = line->name = line->params = line->value = {};
    line->text.assign(bytes.substr(reader->at, end - reader->at));
    if (line->number == 1) drop_byte_order_mark(&line->text);
    reader->at = next;
    while (is_fold(bytes, reader->at)) {
      end = line_end(bytes, reader->at, &next);
      line->text.append(bytes.substr(reader->at + 1, end - reader->at - 1));
      reader->number++;
      reader->at = next;
    }
    if (!free_of_nul(line->text, reader->name, line->number, err)) return pulled::error;
    if (!is_blank_line(line->text)) return pulled::line;
  }
  return pulled::end;
}

pulled next_continuation_line(content_reader *reader, content_line *line, std::string *err) {
  std::string_view bytes = reader->bytes;
  std::size_t next;
  std::size_t end = line_end(bytes, reader->at, &next);
  if (reader->at >= bytes.size() || !is_blank_line(bytes.substr(reader->at, end - reader->at)))
    return next_content_line(reader, line, err);
  line->number = ++reader->number;
  line->group = line->name = line->params = line->value = {};
  line->text.assign(bytes.substr(reader->at, end - reader->at));
  reader->at = next;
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

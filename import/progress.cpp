// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal_safe.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::uint64_t total_to_read = 0;  // bytes of all inputs; 0 when unknown
std::uint64_t bytes_read = 0;     // of all inputs so far
bool line_shown = false;          // a progress line is on the terminal
std::string last_topic;           // what the line last told of
clock_type::time_point last_drawn;

bool is_dumb_terminal() {
  const char *term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

int terminal_width() {
  struct winsize size = {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Draws text as the progress line; a new topic (or a forced line) at
// once, the same one at most ten times a second.
void draw(const std::string &topic, const std::string &text, bool force = false) {
  if (!progress_shown()) return;
  clock_type::time_point now = clock_type::now();
  if (!force && topic == last_topic && now - last_drawn < std::chrono::milliseconds(100)) return;
  last_topic = topic;
  last_drawn = now;
  // One column is left free: a line that fills the last one wraps on some
  // terminals.
  std::string line = "\r" + fit_line("velkorn-import: " + text, terminal_width() - 1) + "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  line_shown = true;
}

void show_reading(const std::string &file, bool force = false) {
  // The counts first: on a narrow terminal a long file name is cut.
  std::string text = "reading " + byte_count(bytes_read);
  if (total_to_read > 0) text += " of " + byte_count(total_to_read);
  draw("reading " + file, text + ", " + file, force);
}

// Reads from source in large blocks, counting the bytes for the line.
class counting_buffer : public std::streambuf {
 public:
  counting_buffer(std::streambuf *source, const std::string &file) : source_(source), file_(file) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::streamsize n = source_->sgetn(block_, sizeof block_);
    if (n <= 0) {
      if (!at_end_) show_reading(file_, true);  // the whole file, however fast
      at_end_ = true;
      return traits_type::eof();
    }
    setg(block_, block_, block_ + n);
    bytes_read += static_cast<std::uint64_t>(n);
    show_reading(file_);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf *source_;
  std::string file_;
  bool at_end_ = false;
  char block_[65536];
};

}  // namespace

bool progress_shown() {
  // A dumb terminal cannot go back to the start of the line and clear it:
  // each line drawn would stay.
  static const bool shown = isatty(STDERR_FILENO) == 1 && !is_dumb_terminal();
  return shown;
}

void progress_start_reading(std::uint64_t total_bytes) {
  total_to_read = total_bytes;
  bytes_read = 0;
}

reading_progress::reading_progress(std::istream &in, const std::string &file) : in_(in) {
  if (!progress_shown()) return;
  show_reading(file);
  source_ = in.rdbuf();
  counting_ = std::make_unique<counting_buffer>(source_, file);
  in.rdbuf(counting_.get());
}

reading_progress::~reading_progress() {
  if (source_ != nullptr) in_.rdbuf(source_);
}

void progress_storing(std::size_t stored, std::size_t total) {
  draw("storing", "storing rows: " + std::to_string(stored) + " of " + std::to_string(total));
}

void progress_indexing() { draw("indexing", "building the index"); }

void progress_clear() {
  if (!line_shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  line_shown = false;
  last_topic.clear();
}

std::string fit_line(const std::string &text, int width) {
  std::string line;
  int columns = 0;
  for (unsigned char c : terminal_safe(text, terminal_charset())) {
    bool continues = (c & 0xC0) == 0x80;  // inside a UTF-8 character
    if (!continues && columns == width) break;
    if (!continues) columns++;
    // A tab, which terminal_safe keeps, would take more than its column.
    line += c == '\t' ? '?' : static_cast<char>(c);
  }
  return line;
}

std::string byte_count(std::uint64_t bytes) {
  const char *units[] = {"kB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  while (value >= 1000 && unit < 3) {
    value /= 1000;
    unit++;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

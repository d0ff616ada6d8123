// SPDX-License-Identifier: BSD-2-Clause
// The importer's progress line: shown on standard error while it reads,
// stores and indexes, only when that is a terminal other than a dumb one,
// fitted to its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

// Whether progress is shown at all: standard error is a terminal, and
// TERM is not "dumb".
bool progress_shown();

// Starts the reading of inputs of total_bytes together (0 when unknown).
void progress_start_reading(std::uint64_t total_bytes);

// Shows the bytes read of the total while in is read, until it goes out
// of scope: it reads through a counting buffer put in front of in's own.
class reading_progress {
 public:
  reading_progress(std::istream &in, const std::string &file);
  ~reading_progress();
  reading_progress(const reading_progress &) = delete;
  reading_progress &operator=(const reading_progress &) = delete;

 private:
  std::istream &in_;
  std::streambuf *source_ = nullptr;
  std::unique_ptr<std::streambuf> counting_;
};

// Shows that stored rows of total are stored.
void progress_storing(std::size_t stored, std::size_t total);

// Shows that the index is being built.
void progress_indexing();

// Clears the line, if one is shown, so that a message starts clean.
void progress_clear();

// The line text fitted into width columns: control characters become '?'
// and what does not fit is cut, at a character's start.
std::string fit_line(const std::string &text, int width);

// A byte count for people: "512 B", "12.3 kB", "4.0 MB".
std::string byte_count(std::uint64_t bytes);

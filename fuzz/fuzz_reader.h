// SPDX-License-Identifier: BSD-2-Clause
// What every fuzz target of the importer's readers does: arbitrary bytes
// go to one reader as the input "fuzz-input" in the working folder, and
// the reader must end in events or an error line, never a crash, a hang
// or a read past its memory.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "reader.h"

template <typename Reader>
int fuzz_read(Reader read, const std::uint8_t *data, std::size_t size) {
  static const reader_options options = [] {
    reader_options o;
    o.calendar_folder = "/nonexistent";  // includes reach only the working folder
    return o;
  }();
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  found_events found;
  std::string err;
  read({in, "fuzz-input", options}, &found, &err);
  return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes as a calendar file, through the preprocessor.
#include "calendar/calendar.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return fuzz_read(read_calendar, data, size);
}

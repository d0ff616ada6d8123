// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes as a velkorn database.
#include "fuzz_reader.h"
#include "readers/velkorn_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return fuzz_read(read_velkorn_database, data, size);
}

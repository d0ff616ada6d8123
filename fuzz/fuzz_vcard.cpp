// SPDX-License-Identifier: BSD-2-Clause
// Arbitrary bytes as an address book (vCard).
#include "fuzz_reader.h"
#include "readers/vcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return fuzz_read(read_vcard, data, size);
}

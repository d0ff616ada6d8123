// SPDX-License-Identifier: BSD-2-Clause
// The memory limit. SQLite's allocator holds SQLite to its share of the
// limit, counting each block as the C library's allocator spends it:
// SQLite's own count (and so its hard heap limit) leaves out each block's
// header, and a sort of five million short rows then took 90 MB more than
// it counted, past the limit.
#include "memory_limit.h"

#include <algorithm>
#include <cstdlib>

#include "untrusted_database.h"

namespace {

// Kept for the program itself: its code, stack, buffers and C library,
// and the heap that the counts leave out (the entries' index, blocks
// freed but not yet given back).
constexpr long long kProgramBytes = 48 * 1024 * 1024;

// As SQLite's own allocator does, each block starts with its size, cheaper
// to read than to ask the C library for. SQLite calls these under its own
// mutex.

std::size_t heap_used = 0;              // what SQLite's blocks take
std::size_t heap_share = kMemoryLimit;  // what they may take
bool share_left = true;                 // whether the caller's bytes leave SQLite a share

constexpr std::size_t kSizeField = sizeof(std::size_t);

std::size_t &size_field(void *p) { return static_cast<std::size_t *>(p)[-1]; }

// What the C library takes for a block that SQLite may use n bytes of.
std::size_t block_for(std::size_t n) { return heap_block(n + kSizeField); }

void *heap_malloc(int n) {
  auto size = static_cast<std::size_t>(n);
  if (heap_used + block_for(size) > heap_share) return nullptr;
  auto *start = static_cast<std::size_t *>(std::malloc(size + kSizeField));
  if (start == nullptr) return nullptr;
  *start = size;
  heap_used += block_for(size);
  return start + 1;
}

void heap_free(void *p) {
  if (p == nullptr) return;
  heap_used -= block_for(size_field(p));
  std::free(&size_field(p));
}

void *heap_realloc(void *p, int n) {
  auto size = static_cast<std::size_t>(n);
  std::size_t before = block_for(size_field(p));
  if (heap_used - before + block_for(size) > heap_share) return nullptr;
  auto *start = static_cast<std::size_t *>(std::realloc(&size_field(p), size + kSizeField));
  if (start == nullptr) return nullptr;
  *start = size;
  heap_used = heap_used - before + block_for(size);
  return start + 1;
}

// The bytes that SQLite may use in a block: its size for SQLite's own
// counts, which only its soft limit on the page cache still reads.
int heap_size(void *p) { return static_cast<int>(size_field(p)); }
// n, grown to use all of the block it gets.
int heap_roundup(int n) {
  return static_cast<int>(block_for(static_cast<std::size_t>(n)) - 2 * kSizeField);
}
int heap_init(void *) { return SQLITE_OK; }
void heap_shutdown(void *) {}

const sqlite3_mem_methods counted_heap = {heap_malloc,  heap_free, heap_realloc,  heap_size,
                                          heap_roundup, heap_init, heap_shutdown, nullptr};

}  // namespace

void use_counted_heap() { sqlite3_config(SQLITE_CONFIG_MALLOC, &counted_heap); }

std::size_t heap_block(std::size_t n) {
  // glibc's: a header of one word, rounded up to 16 bytes, at least 32.
  constexpr std::size_t kHeader = sizeof(std::size_t), kAlign = 16, kSmallest = 32;
  return std::max(kSmallest, (n + kHeader + kAlign - 1) & ~(kAlign - 1));
}

void set_held_bytes(std::size_t held) {
  long long share = kMemoryLimit - kProgramBytes - static_cast<long long>(held);
  share_left = share > 0;
  if (share_left) heap_share = static_cast<std::size_t>(share);
}

bool within_memory_limit() { return share_left && heap_used <= heap_share; }

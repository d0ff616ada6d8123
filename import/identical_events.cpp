// SPDX-License-Identifier: BSD-2-Clause
// One pass over the events with a table of those kept, open addressing in
// one vector: for a million events a node-based set would cost a million
// allocations. An input can be made to collide under a fixed hash, and
// std::hash's is fixed, which would make the pass quadratic; the hash
// here is SipHash-1-3 under a key drawn for each run.
#include "identical_events.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <vector>

namespace {

struct sip_key {
  std::uint64_t k0, k1;
};

// A key of the system's randomness, drawn once a run; where the system
// has none to give, the run's time and process stand in.
const sip_key &run_key() {
  static const sip_key key = []() -> sip_key {
    try {
      std::random_device random;
      auto word = [&random] { return (std::uint64_t{random()} << 32) | random(); };
      return {word(), word()};
    } catch (const std::exception &) {
      auto now = std::chrono::steady_clock::now().time_since_epoch().count();
      return {static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(getpid())};
    }
  }();
  return key;
}

std::uint64_t rotated(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct sip_state {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1, v1 = rotated(v1, 13), v1 ^= v0, v0 = rotated(v0, 32);
    v2 += v3, v3 = rotated(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotated(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotated(v1, 17), v1 ^= v2, v2 = rotated(v2, 32);
  }
  void absorb(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

// SipHash-1-3 of the word head followed by the bytes at data, under key.
std::uint64_t sip_hash(const sip_key &key, std::uint64_t head, const char *data, std::size_t size) {
  sip_state s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
              key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  s.absorb(head);
  std::size_t whole = size - size % 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + at, 8);  // the byte order of the machine: the key is its own too
    s.absorb(word);
  }
  std::uint64_t last = static_cast<std::uint64_t>(size + 8) << 56;
  for (std::size_t at = whole; at < size; at++)
    last |= std::uint64_t{static_cast<unsigned char>(data[at])} << (8 * (at - whole));
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; i++) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The event at i, its year and text end to end, hashed with the sizes
// that tell them apart and its day.
std::uint64_t hash_of(const event_list &events, std::size_t i) {
  const event_list::entry &e = events.entries[i];
  std::uint64_t head = (std::uint64_t{e.year_size} << 16) | (e.month << 8) | e.day;
  return sip_hash(run_key(), head, events.bytes.data() + e.at, e.year_size + e.text_size);
}

bool same_event(const event_list &events, std::size_t a, std::size_t b) {
  const event_list::entry &x = events.entries[a], &y = events.entries[b];
  return x.month == y.month && x.day == y.day && x.year_size == y.year_size &&
         x.text_size == y.text_size &&
         std::memcmp(events.bytes.data() + x.at, events.bytes.data() + y.at,
                     x.year_size + x.text_size) == 0;
}

}  // namespace

// The events kept are moved down over those dropped as the pass goes, in
// the same list: the bytes an event is moved over are those of events
// already passed, so no copy of the list is made.
std::size_t drop_identical(event_list *events) {
  std::size_t count = events->size();
  std::size_t slots = 2;
  while (slots < 2 * count) slots *= 2;
  std::vector<std::size_t> kept_at(slots, 0);  // a kept event's index + 1; 0 for none
  std::size_t kept = 0, end = 0;               // the events kept and the bytes they take
  for (std::size_t i = 0; i < count; i++) {
    event_list::entry e = events->entries[i];
    std::size_t size = e.year_size + e.text_size;
    if (e.at != end) std::memmove(events->bytes.data() + end, events->bytes.data() + e.at, size);
    e.at = end;
    events->entries[kept] = e;
    std::size_t slot = hash_of(*events, kept) & (slots - 1);
    while (kept_at[slot] != 0 && !same_event(*events, kept_at[slot] - 1, kept))
      slot = (slot + 1) & (slots - 1);
    if (kept_at[slot] != 0) continue;
    kept_at[slot] = ++kept;
    end += size;
  }
  events->entries.resize(kept);
  events->bytes.resize(end);
  return count - kept;
}

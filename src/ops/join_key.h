// A join key: the bytes of a row's join cells, a "," between two. Its hash and
// its comparison read it a word at a time.

#ifndef TJOIN_OPS_JOIN_KEY_H_
#define TJOIN_OPS_JOIN_KEY_H_

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tjoin {

namespace join_key_internal {

constexpr std::uint64_t Multiplier = 0x9e3779b97f4a7c15ULL;
constexpr std::uint64_t OtherMultiplier = 0xc2b2ae3d27d4eb4fULL;

inline std::uint64_t load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline std::uint32_t load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// One word into a lane: a multiply carries each bit to the ones above it, the
// rotation brings the top bits down for the next word.
inline std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
  return std::rotl((lane ^ word) * Multiplier, 29);
}

}  // namespace join_key_internal

// A hash of key's bytes, read sixteen at a time in two lanes of eight, the
// last one to sixteen bytes as two loads that may overlap (so no byte outside
// key is read, whatever its length and wherever it lies). A word is read in
// the machine's own byte order: the hash differs between machines, which
// nothing sees, as it orders nothing. With std::hash and ==, W7 (keys of 50
// cells) took 4% to 9% more CPU.
inline std::uint32_t hashKey(std::string_view key) {
  using namespace join_key_internal;
  const char* p = key.data();
  std::size_t n = key.size();
  std::uint64_t a = n, b = OtherMultiplier;
  for (; n > 16; p += 16, n -= 16) {
    a = mix(a, load64(p));
    b = mix(b, load64(p + 8));
  }
  if (n > 8) {
    a = mix(a, load64(p));
    b = mix(b, load64(p + n - 8));
  } else if (n >= 4) {
    a = mix(a, load32(p));
    b = mix(b, load32(p + n - 4));
  } else if (n > 0) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(p[i] & 0xff); };
    a = mix(a, byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1));
  }
  // MurmurHash3's finaliser: every bit of both lanes reaches the top 32.
  std::uint64_t h = a ^ b * OtherMultiplier;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h >> 32);
}

// Whether a and b hold the same bytes. Keys of up to sixteen bytes, most of
// them, are compared as two words that may overlap, with no call; longer
// ones with memcmp.
inline bool sameKey(std::string_view a, std::string_view b) {
  using namespace join_key_internal;
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n > 16) return std::memcmp(p, q, n) == 0;
  if (n >= 8) return load64(p) == load64(q) && load64(p + n - 8) == load64(q + n - 8);
  if (n >= 4) return load32(p) == load32(q) && load32(p + n - 4) == load32(q + n - 4);
  return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

}  // namespace tjoin

#endif  // TJOIN_OPS_JOIN_KEY_H_

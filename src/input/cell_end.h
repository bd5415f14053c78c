// Where a cell ends, the rule by which every part of tjoin reads the text: a
// value runs up to the next "," or white space, one of the six bytes space,
// \t, \n, \v, \f and \r (see Cell). The reader also tells a header line's
// first word by its "(". Each scan of the text comes twice: sixteen bytes a
// step where the machine has SSE2 and sixteen bytes are left, and byte by
// byte, which gives the same answer and ends the scan.

#ifndef TJOIN_INPUT_CELL_END_H_
#define TJOIN_INPUT_CELL_END_H_

#include <array>
#include <bit>
#include <cstddef>
#include <string_view>

#include "store/store.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tjoin {

// The class of each byte: a "," or white space ends a cell; "(" marks a header.
enum ByteClass : unsigned char { CommaByte = 1, SpaceByte = 2, ParenByte = 4 };
constexpr std::array<unsigned char, 256> ByteClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[c] = SpaceByte;
  classes[static_cast<unsigned char>(',')] = CommaByte;
  classes[static_cast<unsigned char>('(')] = ParenByte;
  return classes;
}();

inline unsigned char byteClass(char c) { return ByteClasses[static_cast<unsigned char>(c)]; }
inline bool isWhiteSpace(char c) { return byteClass(c) == SpaceByte; }
inline bool endsCell(char c) { return (byteClass(c) & (CommaByte | SpaceByte)) != 0; }

#if defined(__SSE2__)
// The sixteen bytes from p as bit masks, bit i for p[i]: its "," bytes, its
// white space and its "(" bytes.
struct ByteMasks {
  unsigned commas, spaces, parens;
};
inline ByteMasks byteMasks(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto equal = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  auto mask = [](__m128i set) { return static_cast<unsigned>(_mm_movemask_epi8(set)); };
  // \t, \n, \v, \f and \r are 9 to 13: less 9, at most 4 (unsigned).
  __m128i control = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
  control = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control);
  return {mask(equal(',')), mask(_mm_or_si128(equal(' '), control)), mask(equal('('))};
}
#endif

// The number of bytes from begin, a byte of store.text, up to the next "," or
// white space. Most cells end within sixteen bytes, so a step of sixteen
// takes the branch at the end once where byte by byte mispredicts it.
inline std::size_t cellLength(const char* begin) {
  const char* p = begin;
#if defined(__SSE2__)
  const char* textEnd = store.text.data() + store.text.size();
  for (; textEnd - p >= 16; p += 16) {
    const ByteMasks masks = byteMasks(p);
    if (unsigned ends = masks.commas | masks.spaces) {
      return static_cast<std::size_t>(p - begin) + std::countr_zero(ends);
    }
  }
#endif
  while (!endsCell(*p)) ++p;
  return static_cast<std::size_t>(p - begin);
}

// The bytes of a cell: from its offset in store.text up to the next "," or
// white space.
inline std::string_view cellText(Cell cell) {
  const char* begin = store.text.data() + cell;
  return std::string_view(begin, cellLength(begin));
}

}  // namespace tjoin

#endif  // TJOIN_INPUT_CELL_END_H_

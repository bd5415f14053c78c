/*
 * Compares every column of left with every column of right and records the pairs that are equal
 * byte for byte in name and type in store.leftIndex and store.rightIndex, in left-then-right
 * order, with their number in store.pairCount. A near miss is either the same name with another
 * type, or a name and type that are equal apart from ASCII case. Near misses feed the optional
 * warning. More than MaxColumns pairs fails before pairCount is set.
 */
#include "ops/matching.h"

#include <algorithm>

#include "store/store.h"
#include "text/line_output.h"
#include "text/quote.h"

namespace tjoin {
namespace {

bool equalButForCase(std::string_view a, std::string_view b) {
  // Only the ASCII letters A to Z are folded; every other byte must match as it is.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The four-iterator std::equal returns false when the lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

std::string shown(const Column& column) {
  return quoted(std::string(column.name) + " " + std::string(column.type), QuotedBytes);
}

}  // namespace

bool findCommonColumns(const Relation& left, const Relation& right, std::string* err,
                       std::string* unlike) {
  int pairs = 0;
  int unlikePairs = 0;
  for (int i = 0; i < left.columnCount; ++i) {
    for (int j = 0; j < right.columnCount; ++j) {
      const Column& a = left.columns[i];
      const Column& b = right.columns[j];
      if (a.name != b.name || a.type != b.type) {
        if (unlike != nullptr && (a.name == b.name || (equalButForCase(a.name, b.name) &&
                                                       equalButForCase(a.type, b.type)))) {
          // Only the first near miss writes the message. For example, three near misses give that
          // first pair's text plus moreLikeIt(2, "pair").
          if (unlikePairs++ == 0) {
            *unlike = shown(a) + " of the left and " + shown(b) +
                      " of the right are not common: a common column's name and type are equal "
                      "byte for byte";
          }
        }
        continue;
      }
      // Pairs past MaxColumns are still counted, so the error gives the full number.
      if (pairs < MaxColumns) {
        store.leftIndex[pairs] = i;
        store.rightIndex[pairs] = j;
      }
      ++pairs;
    }
  }
  if (pairs > MaxColumns) {
    *err = std::to_string(pairs) + " column pairs, more than " + std::to_string(MaxColumns);
    return false;
  }
  if (unlike != nullptr && unlikePairs == 0) unlike->clear();
  if (unlikePairs > 1) *unlike += moreLikeIt(unlikePairs - 1, "pair");
  store.pairCount = pairs;
  if (pairs == 0) print("Kozos oszlop: Nincs\n");
  return true;
}

}  // namespace tjoin

// Common-column matching: the columns of a fold step's two Relations that are equal in name and
// type, byte for byte, and so become the step's join columns.

#ifndef TJOIN_OPS_MATCHING_H_
#define TJOIN_OPS_MATCHING_H_

#include <string>

#include "store/relation.h"

namespace tjoin {

// Sets store.pairCount, leftIndex and rightIndex to the ColumnPairs of left and right, by left and
// then right index, and prints "Kozos oszlop: Nincs" where there is none. Returns false, with the
// pair count in *err and the pairs not to be used, when there are more than MaxColumns (possible
// only when a Relation repeats a column). Where unlike is given (empty), it receives a warning
// about columns likely meant to be common ("cno int" and "cno INT", or the same name with another
// type) and, on success, how many more pairs are like it.
bool findCommonColumns(const Relation& left, const Relation& right, std::string* err,
                       std::string* unlike = nullptr);

}  // namespace tjoin

#endif  // TJOIN_OPS_MATCHING_H_

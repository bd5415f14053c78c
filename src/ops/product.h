// Direct product: the fold step for two Relations that share no column.

#ifndef TJOIN_OPS_PRODUCT_H_
#define TJOIN_OPS_PRODUCT_H_

#include <string>

#include "store/relation.h"

namespace tjoin {

// Replaces store.result with a row for each pair of a left and a right row, left rows outer: the
// left row's cells, then the right's, under left's Columns, then right's. left may be store.result
// itself. Returns false, with the reason in *err and store.result unchanged, when the output would
// exceed MaxColumns or MaxRows.
bool directProduct(const Relation& left, const Relation& right, std::string* err);

}  // namespace tjoin

#endif  // TJOIN_OPS_PRODUCT_H_

/*
 * Allocates and releases the cell storage of Relations, and copies or moves one Relation's content
 * into another. CellsOnHeap is fixed at compile time and picks a zeroed heap block or zero-filled
 * mapped pages. The releaser tests the same constant, so each block goes back the way
 * makeCellStorage got it. copyRelation copies only the first rowCount cells of each column.
 * moveRelation exchanges the two cell pointers instead of copying them.
 */
#include "store/relation.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace tjoin {
namespace {

// With 4-byte cells this is 4 x 50 x 10000 = 2,000,000 bytes per Relation.
constexpr std::size_t CellStorageBytes = sizeof(Cell) * MaxColumns * MaxRows;

// Under AddressSanitizer the cells come from the heap: it checks every access
// to a heap block against the block's bounds, and sees none to pages mapped
// by hand.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool CellsOnHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool CellsOnHeap = true;
#else
constexpr bool CellsOnHeap = false;
#endif
#else
constexpr bool CellsOnHeap = false;
#endif

}  // namespace

void CellStorageRelease::operator()(Cell* cells) const {
  if (CellsOnHeap) {
    std::free(cells);
  } else {
    unmapZeroPages(cells, CellStorageBytes);
  }
}

CellStorage makeCellStorage() {
  void* cells = CellsOnHeap ? std::calloc(CellStorageBytes, 1) : mapZeroPages(CellStorageBytes);
  return CellStorage(static_cast<Cell*>(cells));
}

void copyRelation(const Relation& source, Relation& destination) {
  assert(0 <= source.columnCount && source.columnCount <= MaxColumns);
  assert(0 <= source.rowCount && source.rowCount <= MaxRows);
  // Copying a Relation onto itself would pass memcpy the same block as source and destination, so
  // it returns first.
  if (&source == &destination) return;
  destination.name = source.name;
  destination.columnCount = source.columnCount;
  destination.rowCount = source.rowCount;
  for (int c = 0; c < source.columnCount; ++c) {
    destination.columns[c] = source.columns[c];
    // Column c's cells start at c x MaxRows; for example, column 2 starts at cell 20000.
    std::size_t column = static_cast<std::size_t>(c) * MaxRows;
    std::memcpy(destination.cells.get() + column, source.cells.get() + column,
                sizeof(Cell) * static_cast<std::size_t>(source.rowCount));
  }
}

void moveRelation(Relation& source, Relation& destination) {
  if (&source == &destination) return;
  destination.name = source.name;
  destination.columnCount = source.columnCount;
  destination.rowCount = source.rowCount;
  std::copy_n(source.columns.begin(), source.columnCount, destination.columns.begin());
  // Swapping rather than releasing leaves source holding the old storage, so neither Relation is
  // left without cells for storeHasCells.
  destination.cells.swap(source.cells);
  // With the counts at zero, the cells source now holds are leftovers, not content.
  source.columnCount = 0;
  source.rowCount = 0;
}

}  // namespace tjoin

/*
 * Loads a text input and multiplies its tables 0 and 1, checking the result's columns and its
 * rows, left rows outer.
 */
#include "ops/product.h"

#include <gtest/gtest.h>

#include <string>

#include "store/store.h"
#include "store_helpers.h"

namespace tjoin {
namespace {

// Loads input and multiplies its tables 0 and 1 into store.result.
std::string multiply(const std::string& input) {
  std::string err = load(input);
  if (!err.empty()) return err;
  // Returns "" on success, or else the error from load or from directProduct.
  return directProduct(store.tables[0], store.tables[1], &err) ? "" : err;
}

TEST(DirectProduct, WorkedExample) {
  ASSERT_EQ("", multiply("join(L,R)\n\nL(a int, b text)\n1,x\n2,y\n\nR(c text)\np\nq\n"));
  EXPECT_EQ("result(a int, b text, c text)", showColumns(store.result));
  // Two left rows times two right rows give four rows, each left row paired with p and then q.
  EXPECT_EQ("1,x,p|1,x,q|2,y,p|2,y,q", showRows(store.result));
}

TEST(DirectProduct, KeepsEveryColumnAndRepeatedRows) {
  ASSERT_EQ("", multiply("join(L,R)\n\nL(a int)\n1\n1\n\nR(a text)\nz\n"));
  EXPECT_EQ("result(a int, a text)", showColumns(store.result));
  EXPECT_EQ("1,z|1,z", showRows(store.result));
}

TEST(DirectProduct, EmptyInputGivesColumnsWithoutRows) {
  ASSERT_EQ("", multiply("join(L,R)\n\nL(a t)\n1\n\nR(b t)\n"));
  EXPECT_EQ("result(a t, b t)", showColumns(store.result));
  EXPECT_EQ(0, store.result.rowCount);
}

}  // namespace
}  // namespace tjoin

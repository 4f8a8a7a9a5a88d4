/*
 * Pins down the Fortran-like rules of two basic value types: blank-padded text of fixed length,
 * and arrays with selectable lower bounds in column-major order. Each test builds its own objects,
 * so no state passes between them. The check that a bad index aborts is compiled only when
 * PARLIX_BOUNDS_CHECK is defined.
 */
#include <gtest/gtest.h>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

using namespace parlix;

TEST(FixedText, AssignmentCutsOrPadsAndComparisonIgnoresTrailingBlanks) {
  FixedText<8> a = "ABCDEFGHIJ";
  EXPECT_EQ(a.view(), "ABCDEFGH");
  FixedText<8> b = "AB";
  EXPECT_EQ(b.view(), "AB      ");
  FixedText<16> c = "AB";
  EXPECT_TRUE(b == c);
  EXPECT_TRUE(b == "AB   ");
  EXPECT_FALSE(b == " AB");
  EXPECT_EQ(b.len_trim(), 2u);
  FixedText<4> blank;
  EXPECT_TRUE(blank.is_blank());
}

TEST(FixedText, OrderIsUnsignedBytesWithBlankPadding) {
  EXPECT_TRUE(FixedText<4>("AB") < FixedText<8>("AB!"));  // blank (32) sorts before '!' (33)
  // 0xe9 is 233 as an unsigned byte but negative as a signed char, which would put it before 'Z'
  // (90).
  EXPECT_TRUE(FixedText<4>("Z") < FixedText<4>("\xe9"));  // bytes above 127 sort last
  EXPECT_FALSE(FixedText<4>("AB") < FixedText<8>("AB"));
}

TEST(FixedText, RemoveBlanksAndSubstr) {
  FixedText<10> t = " A B  C ";
  t.remove_blanks();
  EXPECT_EQ(t.view(), "ABC       ");
  EXPECT_EQ(t.substr(2, 2), "BC");
  EXPECT_EQ(t(1), 'A');
}

TEST(FArray, LowerBoundsAndColumnMajorLayout) {
  FArray<int, 2> a;
  EXPECT_FALSE(a.allocated());
  a.allocate(Bounds(0, 2), 3);
  EXPECT_TRUE(a.allocated());
  EXPECT_EQ(a.lbound(1), 0);
  EXPECT_EQ(a.ubound(1), 2);
  EXPECT_EQ(a.size(2), 3);
  a(1, 2) = 7;
  // With bounds 0:2 and 1:3 the offset is (1 - 0) + 3 * (2 - 1) = 4.
  EXPECT_EQ(a.data()[1 + 3 * 1], 7);  // first index runs fastest
  EXPECT_EQ(a(0, 1), 0);              // value-initialised
  a.deallocate();
  EXPECT_FALSE(a.allocated());
}

TEST(FArray, ResizeKeepsOverlap) {
  FArray<double> v(3);
  v(1) = 1; v(2) = 2; v(3) = 3;
  v.resize_keep(Bounds(1, 5));
  EXPECT_EQ(v(3), 3);
  EXPECT_EQ(v(5), 0);
}

// Whole-array assignment: another shape reallocates to the source's bounds; the same extents keep
// the array's own lower bounds.
TEST(FArray, WholeArrayAssignmentTakesTheShapeOfItsSource) {
  FArray<double, 2> from(Bounds(0, 1), 3);
  from(1, 3) = 4.5;
  FArray<double, 2> to(2, 2);
  to.assign_whole(from);
  EXPECT_EQ(to.lbound(1), 0);
  EXPECT_EQ(to.size(2), 3);
  EXPECT_EQ(to(1, 3), 4.5);
  // Both arrays are 2 x 3, so the bounds 1:2 and 5:7 stay and from(1, 3), second row and third
  // column, is found at same(2, 7).
  FArray<double, 2> same(Bounds(1, 2), Bounds(5, 7));
  same.assign_whole(from);
  EXPECT_EQ(same.lbound(2), 5);
  EXPECT_EQ(same(2, 7), 4.5);
}

#ifdef PARLIX_BOUNDS_CHECK
TEST(FArrayDeathTest, IndexOutsideBoundsAborts) {
  FArray<int> v(2);
  EXPECT_DEATH(v(3) = 1, "outside 1:2");
}
#endif

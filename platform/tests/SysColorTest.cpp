/*
 * Sets system colours and reads them back, to check that the index flag makes no difference to
 * which element is meant and that a refused call changes nothing.
 */
#include "platform/SysColor.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(SysColorTest, SetsAllElementsOfOneCallWithOrWithoutTheIndexFlag) {
  const int elements[] = {SYS_COLOR_INDEX_FLAG | COLOR_STATIC, COLOR_BTNFACE, SYS_COLOR_INDEX_FLAG | COLOR_SCROLLBAR};
  const COLORREF colors[] = {0x112233, 0x445566, 0x778899};
  ASSERT_EQ(SetSysColors(3, elements, colors), TRUE);
  EXPECT_EQ(GetSysColor(COLOR_STATIC), 0x112233u);
  EXPECT_EQ(GetSysColor(SYS_COLOR_INDEX_FLAG | COLOR_STATIC), 0x112233u);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0x445566u);
  EXPECT_EQ(GetSysColor(COLOR_SCROLLBAR), 0x778899u);
}

TEST(SysColorTest, AnUnknownElementRefusesTheWholeCall) {
  const int set[] = {COLOR_3DLIGHT};
  const COLORREF before[] = {0x010203};
  ASSERT_EQ(SetSysColors(1, set, before), TRUE);
  // The valid element comes first, so a call that stored colours as it went would leave 0xABCDEF
  // there; reading 0x010203 below shows nothing was stored.
  const int elements[] = {COLOR_3DLIGHT, kSysColorCount};
  const COLORREF colors[] = {0xABCDEF, 0x123456};
  EXPECT_EQ(SetSysColors(2, elements, colors), FALSE);
  EXPECT_EQ(SetSysColors(1, nullptr, colors), FALSE);
  EXPECT_EQ(GetSysColor(COLOR_3DLIGHT), 0x010203u);
  EXPECT_EQ(GetSysColor(-1), 0u);
}

}  // namespace

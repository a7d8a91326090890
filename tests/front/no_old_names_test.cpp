// A program with a `platform` of its own: with MODEXKIT_NO_OLD_NAMES the kit leaves the global
// name alone (an alias of that name would make the namespace below an error) and is reached as
// modexkit::platform.
#define MODEXKIT_NO_OLD_NAMES
#include <gtest/gtest.h>

#include "modexkit/modexkit.h"

namespace platform {
int Frames() { return 70; }
}  // namespace platform

namespace {

TEST(NoOldNames, AProgramsOwnPlatformStandsBesideTheKits) {
  EXPECT_EQ(platform::Frames(), 70);
  modexkit::platform::FarPtr font = zfmx2::kFontAddress;
  EXPECT_EQ(font.seg, 0xC000);
  EXPECT_EQ(font.ofs, 0x0800);
}

}  // namespace

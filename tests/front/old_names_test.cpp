// A program written for the earlier paths and the global name `platform` still compiles, and
// its names are the kit's own, not copies.
#include <gtest/gtest.h>

#include <type_traits>

#include "modexkit/aids.h"
#include "modexkit/font.h"
#include "modexkit/level.h"
#include "modexkit/pc/interrupts.h"
#include "modexkit/pc/memory.h"
#include "modexkit/pc/ports.h"
#include "modexkit/pc/real6.h"
#include "modexkit/pc/typed_file.h"
#include "modexkit/plane.h"
#include "modexkit/sprite.h"
#include "modexkit/video_state.h"

static_assert(std::is_same_v<platform::FarPtr, modexkit::platform::FarPtr>);
static_assert(std::is_same_v<platform::Regs, modexkit::platform::Regs>);
static_assert(std::is_same_v<platform::Real6, modexkit::platform::Real6>);
static_assert(std::is_same_v<platform::FileRec, modexkit::platform::FileRec>);

namespace {

// Found through `using namespace`, as programs of earlier releases wrote it; with the alias and
// the namespace both in sight the name is still one.
using namespace modexkit;
using namespace platform;

TEST(OldNames, TheOldSpellingsNameTheKitsFunctions) {
  EXPECT_EQ(&platform::MemBase, &modexkit::platform::MemBase);
  EXPECT_EQ(&KeyPressed, &modexkit::KeyPressed);
  EXPECT_EQ(&platform::InB, &modexkit::platform::InB);
  EXPECT_EQ(Normalize(FarPtr{0x1000, 0x0123}), (FarPtr{0x1012, 0x0003}));
  EXPECT_TRUE(IsFileMethod(kMethodStore));
  EXPECT_FALSE(IsFileMethod(17));
  FarPtr p{0xA000, 0x0010};
  EXPECT_EQ(p.seg, 0xA000);
}

}  // namespace

/// \file
/// The emulated PC's namespace, modexkit::platform, and its old global name `platform`, which
/// programs written for earlier releases use. A program with a `platform` of its own defines
/// MODEXKIT_NO_OLD_NAMES (before any kit header, or on its compile line) and names the emulated
/// PC modexkit::platform. The old name goes in the release after this one.
#pragma once

namespace modexkit::platform {}

#if !defined(MODEXKIT_NO_OLD_NAMES)
/// \deprecated The emulated PC's old global name; use modexkit::platform.
namespace platform = ::modexkit::platform;
#endif

/// \file
/// The kit's notes on the commonest mistakes of a program, said once each on standard error as
/// `modexkit: <what went wrong>; <what to do>`: setting a mode or drawing before
/// zfmx2::DriverInit, drawing with no mode set, zfmem1::AllocBlock before zfmem1::InitArena,
/// torvel09::DrawSpriteNew with SpriteClip never set, SetModeBySize with a size the mode table
/// lacks, keys looked at with no zfbios keyboard handler, colours set before a mode, and images
/// installed whose pixels use colours the program keeps (modexkit::KeepColours).
/// The notes change nothing else the kit does.
///
/// They are off unless one of these switches them on, the later over the earlier:
/// - the program's own debug build: a source file compiled without `NDEBUG` (or with
///   `MODEXKIT_CHECKS=1` defined) that includes this header, as modexkit/program.h does, asks
///   for them before main runs; `-DMODEXKIT_CHECKS=0` keeps a debug build quiet;
/// - the environment variable `MODEXKIT_CHECKS`, read at start-up: `1` on, `0` off;
/// - modexkit::SetChecks, called by the program.
#pragma once

namespace modexkit {

/// Switches the notes on or off for the rest of the run, over the build and the environment.
/// @param on true to have the mistakes said
void SetChecks(bool on);
/// Whether the notes are on.
/// @return true while mistakes are said
bool ChecksOn();

/// The kit's own helpers for this header.
namespace detail {
/// Asks for the notes on behalf of a debug build of the program; MODEXKIT_CHECKS=0 in the
/// environment still keeps them off.
/// @return true
bool ChecksFromBuild();
}  // namespace detail

}  // namespace modexkit

#if (defined(MODEXKIT_CHECKS) && (MODEXKIT_CHECKS + 0)) || (!defined(MODEXKIT_CHECKS) && !defined(NDEBUG))
namespace modexkit::detail {
/// The debug build's request, one in every source file of the program that includes this
/// header, each made before main: it lives in the program's own objects, so linking the kit's
/// static libraries cannot leave it out.
[[maybe_unused]] static const bool checksFromBuild = ChecksFromBuild();
}  // namespace modexkit::detail
#endif

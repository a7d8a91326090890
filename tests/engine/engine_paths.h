// The vector paths the engine has kernels of, each tested under its own name. The SSE4.1 path
// draws with the SSE2 kernels (plane_kernels_test holds it to them), so it adds nothing here.
#pragma once
#include "cpu_internal.h"

namespace engine_paths {

using modexkit::cpu::VectorPath;
constexpr VectorPath kEnginePaths[] = {VectorPath::Plain, VectorPath::Sse2, VectorPath::Avx2,
                                       VectorPath::Avx512};

}  // namespace engine_paths

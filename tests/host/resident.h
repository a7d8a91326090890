// SDL's video shutdown unloads the OpenGL driver it loaded (Mesa's swrast_dri.so) together
// with the libraries that came with it. The leak checker then no longer sees their globals,
// which still point at memory they allocated, and reports that memory as lost. Pinning every
// loaded object before the shutdown keeps them, and their globals, in view.
#pragma once
#include <dlfcn.h>
#include <link.h>

inline void KeepLoadedObjectsResident() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        if (info->dlpi_name && *info->dlpi_name)
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

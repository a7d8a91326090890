#include "runtime/checks.h"

#include <cstdio>

namespace platform::checks {

namespace {
#if defined(MODEXKIT_CHECKS) && MODEXKIT_CHECKS
bool on = true;
#else
bool on = false;
#endif
bool said[int(Mistake::kCount)] = {};
}  // namespace

bool On() { return on; }

void SetOn(bool v) { on = v; }

void Note(Mistake kind, std::string_view what, std::string_view todo) {
  if (!on || said[int(kind)]) return;
  said[int(kind)] = true;
  std::fprintf(stderr, "modexkit: %.*s; %.*s\n", int(what.size()), what.data(), int(todo.size()),
               todo.data());
  std::fflush(stderr);
}

void Forget() {
  for (bool& s : said) s = false;
}

}  // namespace platform::checks

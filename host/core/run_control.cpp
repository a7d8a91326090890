#include "run_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "input_record.h"
#include "key_input.h"
#include "screen_host.h"
#include "capture.h"
#include "png.h"
#include "messages_internal.h"
#include "quit.h"
#include "record.h"
#include "script.h"
#include "script_input.h"
#include "platform_internal.h"

namespace modexkit::host {

namespace {

void (*quitHandler)() = nullptr;
bool quitAsked = false;
bool ended = false;
bool seedFixed = false;
uint32_t fixedSeed = 0;
long frameLimit = 0;
long framesDone = 0;
std::string finalShot;
bool scriptLoaded = false;
bool scriptSeedSet = false, scriptClockSet = false;
uint32_t scriptSeed = 0, scriptClock = 0;
std::vector<ScriptEvent> script;
size_t nextEvent = 0;

// The host asks the program to end through its normal exit path, as Escape would.
void AskToQuit() {
  quitAsked = true;
  if (quitHandler) quitHandler();
}

// Ctrl+C, SIGTERM or a closed window: the frame ends, then the normal exit path.
void PollQuitRequest() {
  if (host::QuitRequested()) AskToQuit();
}

// A key typed with modifiers keeps them held this long, so that the frame which reads the
// keystroke still finds them in the keyboard flags (the commands read Shift, Ctrl and Alt
// there). Later events wait for the release: each acts exactly as written, in file order.
constexpr uint64_t kModifierHoldMicros = 50000;

struct PendingRelease {
  bool active = false;
  uint64_t at = 0;
  ScriptEvent up;
};
PendingRelease release;

// Hands one event to the devices and writes it into a recording as it acted.
void Act(const ScriptEvent& e, uint64_t now) {
  DeliverEvent(e);
  if (Recording()) RecordEvent(e, now);
}

void Deliver(const ScriptEvent& e, uint64_t now) {
  const ScriptKey& k = e.key;
  if (e.action == ScriptAction::End) {
    AskToQuit();
    return;
  }
  if (e.action == ScriptAction::Key && (k.shift || k.ctrl || k.alt || k.altGr)) {
    ScriptEvent down = e;
    down.action = ScriptAction::Down;
    Act(down, now);
    release.active = true;
    release.at = now + kModifierHoldMicros;
    release.up = e;
    release.up.action = ScriptAction::Up;
    return;
  }
  Act(e, now);
}

// Hands every event whose time has come to the emulated devices; a safe point.
void ScriptPoll() {
  const uint64_t now = platform::NowMicros();
  for (;;) {
    if (release.active) {
      if (release.at > now) break;
      release.active = false;
      Act(release.up, now);
    }
    if (nextEvent >= script.size() || script[nextEvent].micros > now) break;
    Deliver(script[nextEvent++], now);
  }
  // One emulated second after the last event (after the start for a script without events)
  // the run ends, unless --frames says when it does.
  const uint64_t last = script.empty() ? 0 : script.back().micros;
  if (frameLimit == 0 && nextEvent == script.size() && !release.active && now >= last + 1000000) AskToQuit();
}

// Scripts are small text files; anything that is not a regular file, or is this big, is a
// mistake (a device, a folder, the wrong file).
constexpr off_t kMaxScriptBytes = 4 << 20;

bool ReadScriptFile(const std::string& path, std::string& text, std::string& error) {
  // Non-blocking, so that opening a FIFO without a writer cannot hang the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read script " + host::Printable(path) + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "script " + host::Printable(path) + " is not a regular file";
    return false;
  }
  text.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read script " + host::Printable(path) + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
    if (off_t(text.size()) > kMaxScriptBytes) {
      ::close(fd);
      error = "script " + host::Printable(path) + " is larger than 4 MiB";
      return false;
    }
  }
  ::close(fd);
  return true;
}

}  // namespace

bool ScriptStartClock(uint32_t& centis) {
  centis = scriptClock;
  return scriptLoaded && scriptClockSet;
}

bool LoadScript(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadScriptFile(path, text, error)) return false;
  ScriptParse p = ParseScript(text);
  if (!p.error.empty()) {
    error = "script " + host::Printable(path) + ", " + p.error;
    return false;
  }
  script = std::move(p.events);
  scriptSeedSet = p.seedSet;
  scriptSeed = p.seed;
  scriptClockSet = p.clockSet;
  scriptClock = p.clock;
  // The script's keys are named by its layout's caps and typed as it types them; a script
  // without the line keeps the German keyboard it was always played on.
  host::SetKeyLayout(p.layout);
  scriptLoaded = true;
  nextEvent = 0;
  release = PendingRelease{};
  return true;
}

std::string OutputClash(const HostOptions& o) {
  struct Output {
    std::string what, path;
    host::FileIdentity id;
  };
  std::vector<Output> named, shots;
  for (const auto& [what, path] : {std::pair{"--screenshot", &o.screenshot}, std::pair{"--record", &o.record},
                                   std::pair{"--capture", &o.capture}, std::pair{"--audio", &o.audio}})
    if (!path->empty()) named.push_back({what, *path, host::IdentifyFile(*path)});
  if (scriptLoaded) {
    // Each name once: a long script may take the same picture many times.
    std::set<std::string> seen;
    for (const ScriptEvent& e : script)
      if (e.action == ScriptAction::Shot && seen.insert(e.file).second)
        shots.push_back(
            {"the script's shot (line " + std::to_string(e.line) + ")", e.file, host::IdentifyFile(e.file)});
  }
  auto show = [](const Output& out) { return out.what + " " + host::Printable(out.path); };
  const host::FileIdentity scriptId = o.script.empty() ? host::FileIdentity{} : host::IdentifyFile(o.script);
  for (const std::vector<Output>* list : {&named, &shots}) {
    for (const Output& out : *list)
      if (!o.script.empty() && host::SameFile(out.id, scriptId))
        return show(out) + " would overwrite the script " + host::Printable(o.script);
  }
  for (size_t i = 0; i < named.size(); ++i) {
    for (size_t j = i + 1; j < named.size(); ++j)
      if (host::SameFile(named[i].id, named[j].id))
        return show(named[i]) + " and " + show(named[j]) + " are the same file";
    for (const Output& shot : shots)
      if (host::SameFile(named[i].id, shot.id))
        return show(named[i]) + " and " + show(shot) + " are the same file";
  }
  return "";
}

void ConfigureRun(const HostOptions& o, void (*quit)()) {
  quitHandler = quit;
  quitAsked = false;
  ended = false;
  frameLimit = o.frames;
  framesDone = 0;
  finalShot = o.screenshot;
  seedFixed = o.seedSet || scriptSeedSet;
  fixedSeed = o.seedSet ? o.seed : scriptSeed;
  if (Recording()) {
    // The seed that the time of day would give at the start, fixed and written down.
    const uint32_t tod = platform::Host().StartTimeOfDay();
    if (!seedFixed) {
      const uint32_t h = tod / 360000, m = tod / 6000 % 60, sec = tod / 100 % 60, c = tod % 100;
      seedFixed = true;
      fixedSeed = (h << 24) | (m << 16) | (sec << 8) | c;
    }
    RecordStart(fixedSeed, tod, host::KeyLayout());
    host::SetInputRecorder([](const std::string& action) { RecordAction(action, platform::NowMicros()); });
  }
  platform::AddSafePointHook(PollQuitRequest);
  if (scriptLoaded) platform::AddSafePointHook(ScriptPoll);
}

bool QuitAsked() { return quitAsked; }

bool RunSeed(uint32_t& seed) {
  seed = fixedSeed;
  return seedFixed;
}

void CountFrame() {
  ++framesDone;
  if (frameLimit > 0 && framesDone >= frameLimit) AskToQuit();
}

void EndOfRun() {
  if (ended) return;
  ended = true;
  // A screen that stays after the run (the page's canvas) keeps this frame.
  if (auto* screen = dynamic_cast<host::ScreenHost*>(&platform::Host())) screen->Freeze();
  if (Recording()) RecordEnd(platform::NowMicros());
  // The last frame stays on the screen until the next refresh would have shown another.
  host::StopCapture(platform::scanout::NextFrameMicros(platform::NowMicros()));
  // The user named this file: a link or a device (/dev/stdout) is written as named.
  if (!finalShot.empty() && !WriteCountedScreenshot(finalShot, host::WriteMode::Replace))
    std::fprintf(stderr, "%s: could not write %s: %s\n", host::ProgramName(),
                 host::Printable(finalShot).c_str(), host::WriteErrorText(finalShot, errno).c_str());
}

}  // namespace modexkit::host

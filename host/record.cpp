/*
 * Writes a session as a script of timed text lines. StartRecording opens the file, the Record
 * functions format their lines and pass them to Write, and FinishRecording closes the file and
 * gives the verdict. They share one open file, its printable path and a failure flag, so there is
 * one recording at a time; with none open, Write does nothing.
 */
#include "host/record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/key_layout.h"
#include "host/png.h"
#include "host/program_name.h"

namespace q7 {

namespace {

FILE* file = nullptr;
std::string filePath;
bool failed = false;

// Microseconds as milliseconds, with a fraction only where needed: 2000 gives "2" and 1005 gives
// "1.005", the zeros kept so that it does not read as 1.5.
std::string Time(uint64_t micros) {
  char buf[32];
  if (micros % 1000 == 0)
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(micros / 1000));
  else
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(micros / 1000),
                  static_cast<unsigned long long>(micros % 1000));
  return buf;
}

std::string Key(const ScriptKey& k) {
  std::string s;
  if (k.shift) s += "Shift+";
  if (k.ctrl) s += "Ctrl+";
  if (k.alt) s += "Alt+";
  if (k.altGr) s += "AltGr+";
  return s + k.name + host::TypedSuffix(k.typed);
}

void Write(const std::string& line) {
  if (!file || failed) return;
  // Flushed line by line: what was recorded before a kill replays.
  if (std::fputs((line + "\n").c_str(), file) < 0 || std::fflush(file) != 0) {
    // Later lines are dropped after this, so a full disk gives one message and counts as one
    // failed write.
    failed = true;
    std::fprintf(stderr, "%s: could not write the recording %s: %s\n", host::ProgramName(), filePath.c_str(), std::strerror(errno));
    host::NoteFailedWrite();
  }
}

}  // namespace

std::string ScriptLine(const ScriptEvent& e, uint64_t micros) {
  const std::string t = Time(micros);
  switch (e.action) {
    case ScriptAction::Key: return t + " key " + Key(e.key);
    case ScriptAction::Down: return t + " down " + Key(e.key);
    case ScriptAction::Up: return t + " up " + Key(e.key);
    case ScriptAction::Mouse:
      return t + " mouse " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
             (e.left && e.right ? "both" : e.left ? "left" : e.right ? "right" : "none");
    // The wheel's amount travels in `x`.
    case ScriptAction::Wheel: return t + " wheel " + std::to_string(e.x);
    case ScriptAction::End: return t + " end";
    case ScriptAction::Shot: return "# " + t + " shot " + e.file;  // a picture changes nothing
  }
  return "";
}

bool StartRecording(const std::string& path, std::string& error) {
  bool regular = false;
  file = host::OpenOutput(path, host::WriteMode::Replace, regular);
  if (!file) {
    error = "cannot write the recording " + host::Printable(path) + ": " + host::WriteErrorText(path, errno);
    return false;
  }
  // Shown as messages show it: the comment line stays one line of text a script may hold.
  filePath = host::Printable(path);
  // Cleared before the first line, or an earlier recording's failure would silence this one. If
  // that line fails, the result is still true and FinishRecording reports false.
  failed = false;
  Write("# q7 recording: replay with q7 --headless --script " + filePath);
  return true;
}

bool Recording() { return file != nullptr; }

// `clockCentis` counts hundredths of a second: 4530678 gives 12:35:06.78. Both lines carry time 0
// and so belong before the events.
void RecordStart(uint32_t seed, uint32_t clockCentis) {
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02u:%02u:%02u.%02u", clockCentis / 360000, clockCentis / 6000 % 60,
                clockCentis / 100 % 60, clockCentis % 100);
  Write("0 seed " + std::to_string(seed));
  Write(std::string("0 clock ") + clock);
}

void RecordEvent(const ScriptEvent& e, uint64_t micros) { Write(ScriptLine(e, micros)); }

void RecordAction(const std::string& action, uint64_t micros) { Write(Time(micros) + " " + action); }

void RecordEnd(uint64_t micros) {
  ScriptEvent e;
  e.action = ScriptAction::End;
  Write(ScriptLine(e, micros));
}

bool FinishRecording() {
  // Nothing open counts as success, so a second call does no harm.
  if (!file) return true;
  // fclose stands first so that the file is closed even after a failed write.
  const bool ok = std::fclose(file) == 0 && !failed;
  // Only a failure of the closing itself is reported here; Write has already told of an earlier
  // one.
  if (!ok && !failed) {
    std::fprintf(stderr, "%s: could not write the recording %s: %s\n", host::ProgramName(), filePath.c_str(), std::strerror(errno));
    host::NoteFailedWrite();
  }
  file = nullptr;
  return ok;
}

}  // namespace q7

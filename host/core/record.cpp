#include "record.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "key_layout.h"
#include "png.h"
#include "messages_internal.h"

namespace modexkit::host {

namespace {

FILE* file = nullptr;
std::string filePath;
bool failed = false;
off_t wholeBytes = 0;  // the file's length up to its last whole line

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

// Each line goes out in one write, so that a kill leaves whole lines; a write that fails
// part-way (a full disk, a file size limit) is cut back to the last whole line, so that the
// recording never ends in half an event that would replay as another.
void Write(const std::string& line) {
  if (!file || failed) return;
  const std::string text = line + "\n";
  const int fd = fileno(file);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int error = n < 0 ? errno : ENOSPC;
    if (done > 0 && ::ftruncate(fd, wholeBytes) == 0) ::lseek(fd, wholeBytes, SEEK_SET);
    failed = true;
    std::fprintf(stderr, "%s: could not write the recording %s: %s; it ends after its last whole line\n",
                 host::ProgramName(), host::Printable(filePath).c_str(), std::strerror(error));
    host::NoteFailedWrite();
    return;
  }
  wholeBytes += off_t(done);
}

}  // namespace

std::string ScriptLine(const ScriptEvent& e, uint64_t micros) {
  const std::string t = Time(micros);
  switch (e.action) {
    case ScriptAction::Key:
      return t + " key " + Key(e.key);
    case ScriptAction::Down:
      return t + " down " + Key(e.key);
    case ScriptAction::Up:
      return t + " up " + Key(e.key);
    case ScriptAction::Mouse:
      return t + " mouse " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
             (e.left && e.right ? "both"
              : e.left          ? "left"
              : e.right         ? "right"
                                : "none");
    case ScriptAction::Wheel:
      return t + " wheel " + std::to_string(e.x);
    case ScriptAction::End:
      return t + " end";
    case ScriptAction::Shot:
      return "# " + t + " shot " + e.file;  // a picture changes nothing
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
  failed = false;
  wholeBytes = 0;
  Write(std::string("# ") + host::ProgramName() + " recording: replay with " + host::ProgramName() +
        " --headless --script " + filePath);
  return true;
}

bool Recording() { return file != nullptr; }

void RecordStart(uint32_t seed, uint32_t clockCentis, Layout layout) {
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02u:%02u:%02u.%02u", clockCentis / 360000, clockCentis / 6000 % 60,
                clockCentis / 100 % 60, clockCentis % 100);
  Write("0 seed " + std::to_string(seed));
  Write(std::string("0 clock ") + clock);
  Write(std::string("0 layout ") + host::LayoutName(layout));
}

void RecordEvent(const ScriptEvent& e, uint64_t micros) { Write(ScriptLine(e, micros)); }

void RecordAction(const std::string& action, uint64_t micros) { Write(Time(micros) + " " + action); }

void RecordEnd(uint64_t micros) {
  ScriptEvent e;
  e.action = ScriptAction::End;
  Write(ScriptLine(e, micros));
}

bool FinishRecording() {
  if (!file) return true;
  const bool ok = std::fclose(file) == 0 && !failed;
  if (!ok && !failed) {
    std::fprintf(stderr, "%s: could not write the recording %s: %s\n", host::ProgramName(),
                 host::Printable(filePath).c_str(), std::strerror(errno));
    host::NoteFailedWrite();
  }
  file = nullptr;
  return ok;
}

}  // namespace modexkit::host

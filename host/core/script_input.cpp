/*
 * Carries a script event to the emulated keyboard, the mouse or the screenshot writer. Run control
 * calls DeliverEvent when the event's time has come; a failed key or shot is printed with its
 * script line and the run goes on. Shots and run control's final picture share
 * WriteCountedScreenshot, so failures of both are counted alike.
 */
#include "script_input.h"

#include <cerrno>
#include <cstdio>

#include "key_input.h"
#include "png.h"
#include "messages_internal.h"
#include "platform_internal.h"

namespace modexkit::host {

void DeliverEvent(const ScriptEvent& e) {
  const host::KeyMods mods{e.key.shift, e.key.ctrl, e.key.alt, e.key.altGr};
  switch (e.action) {
    case ScriptAction::Key:
    case ScriptAction::Down:
    case ScriptAction::Up: {
      // Run control splits a key with modifiers into Down and a later Up, so from there only plain
      // keys arrive as Tap.
      const host::KeyAction action = e.action == ScriptAction::Key    ? host::KeyAction::Tap
                                     : e.action == ScriptAction::Down ? host::KeyAction::Down
                                                                      : host::KeyAction::Up;
      if (!host::SendScriptKey(e.key.name, action, mods, e.key.typed))
        std::fprintf(stderr, "%s: script line %d: the keyboard has no key \"%s\"\n", host::ProgramName(),
                     e.line, host::Printable(e.key.name).c_str());
      break;
    }
    case ScriptAction::Mouse: {
      // Asked for at each event, so the position goes out with the picture size of that moment.
      const platform::scanout::Geometry g = platform::scanout::CurrentGeometry();
      const host::MouseButtons b = e.left && e.right ? host::MouseButtons::Both
                                   : e.left          ? host::MouseButtons::Left
                                   : e.right         ? host::MouseButtons::Right
                                                     : host::MouseButtons::None;
      host::SendScriptMouse(e.x, e.y, b, g.width, g.height);
      break;
    }
    case ScriptAction::Wheel:
      platform::mouse::HostWheel(e.x);
      break;
    case ScriptAction::End:
      break;  // the run control ends the run
    case ScriptAction::Shot:
      // A script may come from anyone: its pictures replace only regular files, never through
      // a link, and a cut write leaves the earlier picture whole.
      if (!WriteCountedScreenshot(e.file, host::WriteMode::RenameOver))
        std::fprintf(stderr, "%s: script line %d: could not write %s: %s\n", host::ProgramName(), e.line,
                     host::Printable(e.file).c_str(), host::WriteErrorText(e.file, errno).c_str());
      break;
  }
}

bool WriteCountedScreenshot(const std::string& path, host::WriteMode mode) {
  if (host::WriteScreenshot(path, mode)) return true;
  // Callers build their message from errno after the false return, so the count must not disturb
  // it.
  const int saved = errno;
  host::NoteFailedWrite();
  errno = saved;
  return false;
}

}  // namespace modexkit::host

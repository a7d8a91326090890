/*
 * Carries out one parsed script event: keys and mouse states go to the host's input layer, a shot
 * saves the current scan-out as a PNG, and a refused key or failed write is reported on stderr,
 * not returned.
 */
#include "app/script_input.h"

#include <png.h>

#include <cstdio>

#include "host/key_input.h"
#include "platform/scanout.h"

namespace q7 {

void DeliverEvent(const ScriptEvent& e) {
  const host::KeyMods mods{e.key.shift, e.key.ctrl, e.key.alt, e.key.altGr};
  switch (e.action) {
    case ScriptAction::Key:
    case ScriptAction::Down:
    case ScriptAction::Up: {
      const host::KeyAction action = e.action == ScriptAction::Key    ? host::KeyAction::Tap
                                     : e.action == ScriptAction::Down ? host::KeyAction::Down
                                                                      : host::KeyAction::Up;
      if (!host::SendScriptKey(e.key.name, action, mods))
        std::fprintf(stderr, "q7: script line %d: the keyboard has no key \"%s\"\n", e.line, e.key.name.c_str());
      break;
    }
    case ScriptAction::Mouse: {
      const platform::scanout::Geometry g = platform::scanout::CurrentGeometry();
      // The test for both buttons comes first, since the test for left alone would also match that
      // case.
      const host::MouseButtons b = e.left && e.right ? host::MouseButtons::Both
                                   : e.left          ? host::MouseButtons::Left
                                   : e.right         ? host::MouseButtons::Right
                                                     : host::MouseButtons::None;
      // The geometry is read anew for each event, so the coordinates go with the screen size of
      // that moment.
      host::SendScriptMouse(e.x, e.y, b, g.width, g.height);
      break;
    }
    case ScriptAction::Shot:
      if (!WriteScreenshot(e.file)) std::fprintf(stderr, "q7: could not write %s\n", e.file.c_str());
      break;
  }
}

bool WriteScreenshot(const std::string& path) {
  const platform::scanout::Picture pic = platform::scanout::ScanOut();
  // An empty picture fails before libpng is called, so no file is created.
  if (pic.width <= 0 || pic.height <= 0) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(pic.width);
  image.height = png_uint_32(pic.height);
  image.format = PNG_FORMAT_RGB;
  // The second 0 is the row stride, which libpng takes as tightly packed rows: 320 RGB pixels make
  // 960 bytes.
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, pic.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace q7

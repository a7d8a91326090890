// The full-screen keyboard help, shown in the linear 320x200 mode until a key is pressed.
#include <string>

#include "content.h"
#include "q7.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"

namespace q7 {

namespace {

// Holds the help text and shows it as a full screen that interrupts the program until a key or a
// host quit ends the wait. ShowHelp remembers the current mode, draws the padded lines from
// HelpLine and then restores the mode. HelpText gives the same lines as one plain string.
const char* const kHelpLines[25] = {
    "TORVEL09 TEST PROGRAM - KEYBOARD HELP: ",
    "",
    "F1..F10=try modes  M=random mode",
    "0=smallest mode  9=biggest mode",
    "X/Y=mirror sprite  S=toggle interpolation",
    "F=fix sprite  ,/.=change sprite spinning",
    "G/H=change sprite size",
    "BACKSPACE=toggle sprites ON/OFF",
    "ABCD=select block design",
    "CURSOR=change moving direction",
    "PAGE UP/DOWN=change screen size",
    "POS1=stop at upper left level position",
    "END=stop level moving at this position",
    "V=vertical retrace timing ON/OFF",
    "",
    "MOUSE:",
    "click at block=inc/dec actual block",
    "leftclick into level=set actual block",
    "rightclick into level=get block",
    " (SHIFT/CTRL/ALT while clicking into",
    "  LEVEL for plane #2,#3 and #4)",
    "+/- inc/dec actual block",
    "",
    "ESC=QUIT,              ^ =this help",
    "",
};

}  // namespace

// A line number out of range gives 40 blanks. Shorter lines are padded to the full 320 pixels, and
// longer ones are not cut.
std::string HelpLine(int line) {
  std::string s = (line >= 0 && line < 25) ? kHelpLines[line] : "";
  if (s.size() < 40) s.append(40 - s.size(), ' ');
  return s;
}

std::string HelpText() {
  std::string text;
  // The loop after this drops the empty lines at the end but keeps one final newline.
  for (const char* line : kHelpLines) text += std::string(line) + "\n";
  while (text.size() > 1 && text[text.size() - 2] == '\n') text.pop_back();
  return text;
}

void ShowHelp() {
  const uint16_t mode = zfmx2::VideoState.CurrentMode;
  zfmx2::SetMode(13);
  for (int line = 0; line < 25; ++line) {
    const std::string s = HelpLine(line);
    zfmx2::DrawText(0, int16_t(8 * line), uint16_t(8 * s.size()), 8, 3, FontData(), 20,
                    uint16_t(24 + line % 2), s);
  }
  while (zfbios::ReadInput() == 0 && !HostQuit) IdleWait();
  // Clears the key that closed the help, so it is not left behind as a command.
  zfbios::InputState.KeyCode = 0;
  zfmx2::SetMode(mode);
  SetupScreen();
}

}  // namespace q7

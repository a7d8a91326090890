// Asks a window to close the way a window manager does (WM_DELETE_WINDOW); kept apart because
// the X11 headers' macros clash with the test framework's.
#pragma once
#include <string>

// `display` names the X server (":N") that shows the window.
bool SendWindowClose(const std::string& display, unsigned long window);

#pragma once

#include <QString>

// Checks that the desktop's screen-saver service is reachable; empty text when it is.
QString keepAwakeAvailable();
// Asks the screen saver not to blank the display. Not waited for; the answer is ignored.
void enableKeepAwake();

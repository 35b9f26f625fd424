#pragma once

#include <QString>

// One line on the console (stderr): failures that end the handling of one event and are not
// shown to the user.
void printConsole(const QString& text);

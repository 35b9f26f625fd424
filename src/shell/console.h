#pragma once

#include <QString>

#include <functional>

// The console: failures that end the handling of one event and are not shown to the user go
// here, one line each. Callable from any thread.
void printConsole(const QString& line);
// Replaces where console lines go (an empty function restores stderr). Tests and vesk-cli
// capture them with it; the sink is called under a lock, one line at a time.
void setConsoleSink(std::function<void(const QString&)> sink);

// One line of UTF-8 text on stdout or stderr, flushed at once (vesk-cli's output).
void writeStdout(const QString& line);
void writeStderr(const QString& line);

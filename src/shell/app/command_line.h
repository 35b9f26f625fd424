#pragma once

#include <optional>

// Answers --help and --version before anything else starts: the application needs a display
// and takes the instrument port, and a question about the program itself must need neither
// (help2man and package checks run it on build machines without a display).
// Returns the exit code when the program should end, nothing when the application should start;
// every other argument is left to Qt.
std::optional<int> answerCommandLine(int argc, const char* const argv[]);
// --first-frame: the start is being measured (see the help).
bool wantsFirstFrameExit(int argc, const char* const argv[]);
// --lang=CODE: the interface's language, "zh" (the default) or "en"; answerCommandLine refuses
// any other.
const char* requestedLanguage(int argc, const char* const argv[]);
// --read-on-connect: each instrument that connects is read once (the menu's switch on).
bool wantsReadOnConnect(int argc, const char* const argv[]);

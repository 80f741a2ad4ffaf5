#pragma once

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"

// The player's error log (--error-log FILE): every message of type error, assert or
// exception that the engine logs during the run, one line each, appended to a file that
// the option creates (or empties) when the program starts. A user collects a run's
// errors with it; the composition root (PlayerServices.cpp) registers the handler.

// Creates or empties the file and keeps it open for the run. False, with the reason, when
// it cannot be written; the program then stops.
bool OpenPlayerErrorLog(const char* path, std::string* error);
// Closes the file; later messages are not written.
void ClosePlayerErrorLog();
bool IsPlayerErrorLogOpen();

// The log handler (RegisterLogHandler): writes the message as one line with one write,
// so lines of several threads never interleave and no lock is held while the file is
// slow. Line breaks inside a message are written as "\n" so that it stays one line.
void AppendToPlayerErrorLog(const char* message, const char* stackTrace, LogType type, bool isMainThread);

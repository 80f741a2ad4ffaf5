#pragma once

// The program's application controller, the error log's handler and the native plug-ins.

// The program's application controller ("TalvoPlayerAppController") becomes the
// application's delegate unless a test chose a controller of its own.
void InstallPlayerAppController();
void RemovePlayerAppController();
// The run's errors go to the error log when the program was given one (--error-log).
void InstallPlayerErrorLogHandler();
void RemovePlayerErrorLogHandler();
// The plug-in libraries of --plugin, loaded once before the application starts; they stay
// for the process.
void InstallPlayerPluginLibraries();

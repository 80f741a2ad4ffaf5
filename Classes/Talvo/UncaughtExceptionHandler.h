#pragma once

namespace uikit
{
class Exception;
}

// Makes every platform exception that nobody catches visible in the device log before
// the process dies, without displacing a handler installed earlier (a crash reporter's).
// Called once by the program's start-up before the application loop starts.
void InstallUncaughtExceptionHandler();
// The installed handler: logs "Uncaught exception: <name>: <reason>" and the call stack,
// then calls the handler that was installed before, when there was one.
void LogUncaughtException(uikit::Exception* exception);

// Stops the process with a crash at a known place (a trap instruction in this function).
// The engine's handler of fatal managed exceptions calls it on the main thread.
[[noreturn]] void CrashNow();

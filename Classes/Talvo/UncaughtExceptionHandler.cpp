/*
 * Logs an uncaught platform exception and passes it on to the handler found at installation.
 * InstallUncaughtExceptionHandler has to run first, since it saves that handler in
 * gPreviousHandler, which LogUncaughtException reads.
 */
#include "Classes/Talvo/UncaughtExceptionHandler.h"

#include <string>

#include "Platform/UIKit/FoundationObjects.h"

namespace
{
uikit::UncaughtExceptionHandler gPreviousHandler = nullptr;

// The call stack as the platform describes an array of texts.
std::string DescribeCallStack(const std::vector<std::string>& symbols)
{
    // Symbols a and b give an opening parenthesis, one indented line each with a comma after a
    // only, and a closing parenthesis.
    std::string text = "(\n";
    for (size_t i = 0; i < symbols.size(); ++i)
    {
        text += "    " + symbols[i];
        text += i + 1 < symbols.size() ? ",\n" : "\n";
    }
    return text + ")";
}
} // namespace

void InstallUncaughtExceptionHandler()
{
    uikit::UncaughtExceptionHandler current = uikit::GetUncaughtExceptionHandler();
    // Installing twice must not make the handler call itself.
    if (current != &LogUncaughtException)
        gPreviousHandler = current;
    uikit::SetUncaughtExceptionHandler(&LogUncaughtException);
}

void LogUncaughtException(uikit::Exception* exception)
{
    if (exception != nullptr)
        uikit::Log("Uncaught exception: %s: %s\n%s", exception->Name().c_str(), exception->Reason().c_str(),
                   DescribeCallStack(exception->CallStackSymbols()).c_str());
    // Runs for a null exception too; only the logging is skipped.
    if (gPreviousHandler != nullptr)
        gPreviousHandler(exception);
}

void CrashNow()
{
    __builtin_trap();
}

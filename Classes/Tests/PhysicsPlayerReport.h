#pragma once

#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "Classes/PlayerProgram.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

// The end of a physics player test's child: the logged errors that name one of the words
// (the physics errors) join the report with their count, the player stops and the child
// ends with the report on standard error.
[[noreturn]] inline void FinishWithReport(LogCapture& log, std::initializer_list<const char*> words, std::string report)
{
    int physicsErrors = 0;
    for (const std::string& message : log.Errors())
    {
        for (const char* word : words)
        {
            if (message.find(word) == std::string::npos)
                continue;
            report += " [" + message + "]";
            ++physicsErrors;
            break;
        }
    }
    report += "; physics errors " + std::to_string(physicsErrors);
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

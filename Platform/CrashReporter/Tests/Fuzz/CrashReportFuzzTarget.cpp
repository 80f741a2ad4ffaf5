#include "Platform/CrashReporter/Tests/Fuzz/CrashReportFuzzTarget.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Platform/CrashReporter/CrashReporter.h"

namespace
{
bool SameFrames(const crashreporter::Thread& a, const crashreporter::Thread& b)
{
    if (a.index != b.index || a.name != b.name || a.frames.size() != b.frames.size())
        return false;
    for (size_t i = 0; i < a.frames.size(); ++i)
        if (a.frames[i].image != b.frames[i].image || a.frames[i].address != b.frames[i].address ||
            a.frames[i].symbol != b.frames[i].symbol)
            return false;
    return true;
}
} // namespace

void CrashReportFuzzInitialize() {}

int CrashReportFuzzOneInput(const uint8_t* data, size_t size)
{
    crashreporter::CrashReport report;
    std::string error;
    if (!crashreporter::ParseCrashReport(data, size, report, &error))
    {
        if (error.empty())
            std::abort(); // a refusal says why
        return 0;
    }
    if (report.threads.size() > crashreporter::kMaxThreads || report.images.size() > crashreporter::kMaxImages)
        std::abort();
    for (const crashreporter::Thread& thread : report.threads)
        if (thread.frames.size() > crashreporter::kMaxFramesPerThread)
            std::abort();
    if (report.hasTimestamp && !std::isfinite(report.timestamp))
        std::abort();
    const std::string text = crashreporter::FormatCrashReport(report, crashreporter::kTextFormatiOS);
    (void)text;

    // What was read, written again, reads back the same.
    const std::string stored = crashreporter::WriteCrashReport(report);
    crashreporter::CrashReport again;
    if (!crashreporter::ParseCrashReport(stored.data(), stored.size(), again, &error))
        std::abort();
    if (again.hasTimestamp != report.hasTimestamp || again.incident != report.incident ||
        again.process != report.process || again.pid != report.pid || again.identifier != report.identifier ||
        again.exceptionType != report.exceptionType || again.exceptionCodes != report.exceptionCodes ||
        again.crashedThread != report.crashedThread || again.threads.size() != report.threads.size() ||
        again.images.size() != report.images.size())
        std::abort();
    for (size_t i = 0; i < report.threads.size(); ++i)
        if (!SameFrames(report.threads[i], again.threads[i]))
            std::abort();
    for (size_t i = 0; i < report.images.size(); ++i)
        if (again.images[i].base != report.images[i].base || again.images[i].end != report.images[i].end ||
            again.images[i].uuid != report.images[i].uuid || again.images[i].path != report.images[i].path)
            std::abort();
    return 0;
}

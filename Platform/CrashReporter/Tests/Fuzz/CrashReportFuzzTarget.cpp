/*
 * Feeds arbitrary bytes to the crash report parser and aborts the process when a check on the
 * result fails, which is how a fuzzer notices. Refused input ends the run early. Accepted input is
 * held against the limits, formatted, then taken through write, parse and write again, so parser
 * and writer are tested against each other.
 */
#include "Platform/CrashReporter/Tests/Fuzz/CrashReportFuzzTarget.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Platform/CrashReporter/CrashReporter.h"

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
    // The text is not looked at; only a crash inside the formatter can fail this step.
    const std::string text = crashreporter::FormatCrashReport(report, crashreporter::kTextFormatiOS);
    (void)text;

    // What was read, written again, reads back as the same report (texts lose their tabs and
    // line breaks in the stored form, so the stored forms are compared).
    const std::string stored = crashreporter::WriteCrashReport(report);
    crashreporter::CrashReport again;
    if (!crashreporter::ParseCrashReport(stored.data(), stored.size(), again, &error))
        std::abort();
    if (again.threads.size() != report.threads.size() || again.images.size() != report.images.size() ||
        again.pid != report.pid || again.crashedThread != report.crashedThread ||
        again.hasTimestamp != report.hasTimestamp)
        std::abort();
    // Indexing again.threads by i stays in range because differing thread counts have already
    // aborted above.
    for (size_t i = 0; i < report.threads.size(); ++i)
        if (again.threads[i].frames.size() != report.threads[i].frames.size())
            std::abort();
    if (crashreporter::WriteCrashReport(again) != stored)
        std::abort();
    return 0;
}

/*
 * Checks that the installed handler logs an uncaught exception first and then calls the handler
 * that was set before it. The handler slot is shared by the process, so each case sets the earlier
 * handler before installing. One case calls the handler directly and survives; the others let a
 * child process die and match its stderr.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Classes/Talvo/UncaughtExceptionHandler.h"
#include "Platform/UIKit/FoundationObjects.h"

namespace
{
// The log sink and EarlierHandler both append here, so the order of entries shows which ran first.
std::vector<std::string> gEvents;

void EarlierHandler(uikit::Exception* exception)
{
    gEvents.push_back("earlier " + exception->Name());
}

// Raises on a thread of its own, where nothing catches it.
void RaiseUncaught(const char* name, const char* reason)
{
    // Capturing by reference is sound because join() keeps the arguments alive until the thread
    // ends.
    std::thread([&] { uikit::Raise(name, reason); }).join();
}

void NoisyEarlierHandler(uikit::Exception* exception)
{
    // Goes to stderr because the death test matches that stream; entries in gEvents would vanish
    // with the child.
    fprintf(stderr, "earlier handler saw %s\n", exception->Name().c_str());
}
} // namespace

TEST(UncaughtExceptionHandler, LogsThenCallsTheEarlierHandler)
{
    gEvents.clear();
    uikit::SetUncaughtExceptionHandler(&EarlierHandler);
    InstallUncaughtExceptionHandler();
    InstallUncaughtExceptionHandler(); // a second install keeps the earlier handler, not itself
    EXPECT_EQ(uikit::GetUncaughtExceptionHandler(), &LogUncaughtException);

    uikit::SetLogSink([](const std::string& line) { gEvents.push_back(line); });
    try
    {
        // Raised and caught here, then handed to the handler by hand, so the process lives on to
        // inspect gEvents.
        uikit::Raise("NSGenericException", "something broke");
    }
    catch (const uikit::RaisedException& raised)
    {
        uikit::GetUncaughtExceptionHandler()(raised.exception.Get());
    }
    uikit::SetLogSink(nullptr);
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[0].rfind("Uncaught exception: NSGenericException: something broke\n(\n    ", 0), 0u)
        << gEvents[0];
    EXPECT_EQ(gEvents[0].substr(gEvents[0].size() - 3), "\n)\n");
    EXPECT_EQ(gEvents[1], "earlier NSGenericException");
    uikit::SetUncaughtExceptionHandler(nullptr);
}

TEST(UncaughtExceptionHandlerDeathTest, WithoutAnEarlierHandlerTheProcessEndsAfterTheLine)
{
    EXPECT_DEATH(
        {
            uikit::SetUncaughtExceptionHandler(nullptr);
            InstallUncaughtExceptionHandler();
            RaiseUncaught("NSRangeException", "index 3 beyond bounds");
        },
        "Uncaught exception: NSRangeException: index 3 beyond bounds");
}

TEST(UncaughtExceptionHandlerDeathTest, AnEarlierHandlerStillRunsAfterTheLine)
{
    EXPECT_DEATH(
        {
            uikit::SetUncaughtExceptionHandler(&NoisyEarlierHandler);
            InstallUncaughtExceptionHandler();
            RaiseUncaught("NSRangeException", "again");
        },
        "Uncaught exception: NSRangeException: again\n(.|\n)*earlier handler saw NSRangeException");
}

TEST(CrashNowDeathTest, Traps)
{
    EXPECT_DEATH(CrashNow(), "");
}

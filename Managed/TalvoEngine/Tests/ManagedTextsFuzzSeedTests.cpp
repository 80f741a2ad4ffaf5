// Seeds of the ManagedTexts fuzz entry (Tests/Fuzz): stored listeners of each argument
// mode and stack traces with the markers post-processing looks for.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/Tests/Fuzz/ManagedTextsFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

TEST(ManagedTextsFuzz, SeedsRunThroughTheEntry)
{
    // flags: call state 2, the stored object in bits 2-4, bit 5 strips the trace.
    constexpr uint8_t kOn = 2;
    constexpr uint8_t kStrip = 0x20;
    // One text mixes several frame shapes: managed frames with and without a source position, a
    // native log line, a Windows path with a line number and a coroutine frame.
    const std::string trace = "at Game.A:B() [0x0012] (at Scripts\\A.cs:4)\nTalvoEngine.Debug:Log(Object)\nSystem.String:Concat()\n"
                              "[Runtime/Core/Log.cpp line 12]\nGame.A:B() in C:\\A.cs:line 42\n"
                              "TalvoEngine.SetupCoroutine:InvokeMoveNext(IEnumerator, IntPtr)\n";
    const std::string glowType = "ManagedTests.Glow, ManagedTests, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
    FuzzSeeds seeds("Managed/TalvoEngine", "ManagedTexts");
    seeds.Add("object-glow", MakeManagedTextsFuzzInput(2, kOn | kStrip, "OnGlow", glowType, trace));
    // The flags are 2 | 4 = 6, which is call state 2 with stored object 1. The destroyed seed has
    // 2 | 12 | 32 = 46: stored object 3, with stripping on.
    seeds.Add("object-unrelated", MakeManagedTextsFuzzInput(2, kOn | (1 << 2), "OnGlow", glowType, trace));
    seeds.Add("object-destroyed", MakeManagedTextsFuzzInput(2, kOn | (3 << 2) | kStrip, "OnComponent", "ManagedTests.Glow, ManagedTests", ""));
    seeds.Add("int", MakeManagedTextsFuzzInput(3, kOn, "OnInt", "", "Game.Mover:Update ()\n"));
    seeds.Add("event-defined", MakeManagedTextsFuzzInput(0, kOn | kStrip, "OnFloat", "", trace));
    seeds.Add("text", MakeManagedTextsFuzzInput(5, kOn, "OnText", "System.String", "TalvoEngine.StackTraceUtility:ExtractStackTrace()\n"));
    // Flags of 0 mean call state 0, here with an empty type name and trace.
    seeds.Add("off", MakeManagedTextsFuzzInput(1, 0, "OnNothing", "", ""));

    // Has to run before the first input goes through the entry.
    ManagedTextsFuzzInitialize();
    for (const auto& [name, bytes] : seeds.Get())
        EXPECT_EQ(ManagedTextsFuzzOneInput(bytes.data(), bytes.size()), 0) << name;
    // The seeds are written only after each of them has been through the entry.
    EXPECT_TRUE(seeds.WriteIfAsked());
}

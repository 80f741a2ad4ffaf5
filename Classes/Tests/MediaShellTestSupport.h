/*
 * Records ad callbacks and engine calls in one ordered list, so a test can check their sequence
 * against each other. The fixture swaps in recording ad events after the base set-up and puts the
 * defaults back before the base tear-down; time moves only through the manual clock. The scope
 * separately lends the texture cache an OpenGL ES context for its own lifetime.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Classes/Talvo/AdViews.h"
#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Platform/EAGL/EAGL.h"
#include "Classes/Tests/AppShellTestSupport.h"
#include "Platform/CoreMedia/Tests/Support/TestClip.h"

// The app shell fixture with the ads' engine entries recorded into the same call list, a
// manual clock, and clips written for the test (removed at the end).
struct MediaShellFixture : AppShellFixture
{
    void SetUp() override
    {
        AppShellFixture::SetUp();
        // A manual clock already in place is kept; Wait needs one to advance.
        if (!uikit::IsClockManual())
            uikit::ManualClock::Install();
        iad::ResetAdServingForTesting();
        TalvoAdEvents events;
        events.bannerActionFinished = [] { Calls().push_back("bannerActionFinished"); };
        events.bannerLoaded = [] { Calls().push_back("bannerLoaded"); };
        events.bannerFailed = [] { Calls().push_back("bannerFailed"); };
        events.interstitialLoaded = [] { Calls().push_back("interstitialLoaded"); };
        events.interstitialActionBegins = [] { Calls().push_back("interstitialActionBegins"); };
        // The view pointer is dropped, so entries carry the mode alone: mode 1 gives
        // "setViewTouchMode 1".
        events.setViewTouchMode = [](const void*, int mode) { Calls().push_back("setViewTouchMode " + std::to_string(mode)); };
        events.clearViewTouchMode = [](const void*) { Calls().push_back("clearViewTouchMode"); };
        SetTalvoAdEvents(events);
    }
    void TearDown() override
    {
        // Drained first, so work still queued reaches the recorders rather than the default
        // events.
        uikit::RunLoop::Main().RunUntilIdle();
        SetTalvoAdEvents(DefaultTalvoAdEvents());
        iad::ResetAdServingForTesting();
        AppShellFixture::TearDown();
        for (const std::string& path : clips)
            std::remove(path.c_str());
    }
    static std::vector<std::string>& Calls() { return RecordedEngine::Get().calls; }
    // The calls other than the per-frame ones, since the last Clear.
    std::vector<std::string> Seen() const { return RecordedEngine::Get().LifeCalls(); }
    void Clear() { Calls().clear(); }
    void Wait(double seconds)
    {
        uikit::ManualClock::Advance(seconds);
        uikit::RunLoop::Main().RunUntilIdle();
    }
    std::string Clip(coremedia::TestClipOptions options = {})
    {
        // Listed before writing, so TearDown also removes what a failed write leaves; the failure
        // is non-fatal and the path is still returned.
        clips.push_back(coremedia::TemporaryMediaPath("clip.mp4"));
        std::string error;
        EXPECT_TRUE(coremedia::WriteTestClip(clips.back(), options, error)) << error;
        return clips.back();
    }
    std::vector<std::string> clips;
};

// An OpenGL ES 3 context made current, with the video texture cache pointed at it.
struct VideoTextureCacheScope
{
    VideoTextureCacheScope()
    {
        // Without EAGL the context stays empty and no targets are set, so check Ready() first.
        if (!eagl::IsAvailable())
            return;
        context = eagl::Context::Create(3);
        Current() = context.Get();
        eagl::Context::SetCurrentContext(context.Get());
        targets.selectedAPI = [] { return int32_t(kTalvoAPIOpenGLES3); };
        targets.glesContext = [] { return static_cast<void*>(Current()); };
        SetCVTextureCacheTargets(&targets);
    }
    ~VideoTextureCacheScope()
    {
        // The cache was given a member's address, so it is withdrawn before the members are
        // destroyed.
        SetCVTextureCacheTargets(nullptr);
        eagl::Context::SetCurrentContext(nullptr);
        Current() = nullptr;
    }
    bool Ready() const { return static_cast<bool>(context); }
    // Static because the glesContext lambda captures nothing; scopes must not overlap, as either's
    // end clears it for both.
    static eagl::Context*& Current()
    {
        static eagl::Context* current = nullptr;
        return current;
    }
    uikit::Ref<eagl::Context> context;
    CVTextureCacheTargets targets;
};

/*
 * Drives the context glue against a scripted shell that records what it is asked, so call order
 * can be compared as lists of strings. The fixture installs a table of callbacks before each test
 * and removes it afterwards. The callbacks share one process-wide recorder, which also holds the
 * contexts they hand out. Tests set those contexts, call the glue and then compare the log with
 * the contexts the glue reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/ShellSurfacesGLES.h"

namespace
{
struct GlueShell
{
    std::vector<std::string> calls;
    // Null means the shell has no such context; a test points these at dummy objects before
    // calling the glue.
    void* selection = nullptr;
    void* main = nullptr;
    void* current = nullptr;

    static GlueShell& Get()
    {
        static GlueShell shell;
        return shell;
    }
    static ContextGlueShellGLES Table()
    {
        ContextGlueShellGLES t;
        t.selectionContext = []
        {
            Get().calls.push_back("selection");
            return Get().selection;
        };
        t.initMainDisplayRendering = [] { Get().calls.push_back("initMainDisplay"); };
        t.mainDisplayContext = []
        {
            Get().calls.push_back("mainContext");
            return Get().main;
        };
        t.makeCurrentContext = [](void* context)
        {
            Get().calls.push_back(context == nullptr ? "makeCurrent none" : "makeCurrent");
            Get().current = context;
            return true;
        };
        // This query leaves no entry in the log, so the glue may ask it freely without upsetting
        // the expected lists.
        t.currentContext = [] { return Get().current; };
        t.recomputeImplicitAspects = [] { Get().calls.push_back("aspects"); };
        return t;
    }
};

struct ContextGlueFixture : ::testing::Test
{
    void SetUp() override
    {
        // The recorder is a static that outlives each test; assigning a fresh one drops old calls
        // and contexts.
        GlueShell::Get() = GlueShell();
        SetContextGlueShellGLES(GlueShell::Table());
    }
    void TearDown() override
    {
        ResetContextGlueGLES();
        SetContextGlueShellGLES(ContextGlueShellGLES());
    }
};

// Just their distinct addresses matter: they stand for two different contexts and are never read.
int gResource, gMain;
} // namespace

TEST_F(ContextGlueFixture, InitialisationAdoptsTheShellsContextsInOrder)
{
    GlueShell::Get().selection = &gResource;
    GlueShell::Get().main = &gMain;
    EXPECT_TRUE(InitContextGLES());
    EXPECT_EQ(GlueShell::Get().calls,
              (std::vector<std::string>{"selection", "initMainDisplay", "mainContext", "makeCurrent", "aspects"}))
        << "cameras recompute their aspect once the main display's context is current";
    EXPECT_EQ(GetResourceContextGLES(), &gResource);
    EXPECT_EQ(GetCurrentContextGLES(), &gMain);

    ReleaseContextGLES();
    EXPECT_EQ(GetCurrentContextGLES(), nullptr);
    GlueShell::Get().calls.clear();
    EXPECT_TRUE(AcquireContextGLES());
    EXPECT_EQ(GlueShell::Get().calls, std::vector<std::string>{"makeCurrent"}) << "the main context is known";
    EXPECT_EQ(GetCurrentContextGLES(), &gMain);

    bool reset = true;
    EXPECT_TRUE(IsValidStateGLES());
    EXPECT_TRUE(HandleInvalidStateGLES(reset));
    EXPECT_FALSE(reset);

    // Without a selection context the initialisation reports failure.
    ResetContextGlueGLES();
    GlueShell::Get().selection = nullptr;
    EXPECT_FALSE(InitContextGLES());
}

TEST_F(ContextGlueFixture, AcquiringAsksTheShellAtMostTwice)
{
    EXPECT_TRUE(AcquireContextGLES()); // the main display has no context yet
    // With no main context the glue asks twice, then still makes "none" current and reports
    // success.
    size_t asks = 0;
    for (const std::string& call : GlueShell::Get().calls)
        asks += call == "mainContext";
    EXPECT_EQ(asks, 2u);
    EXPECT_EQ(GlueShell::Get().calls.back(), "makeCurrent none");

    GlueShell::Get().calls.clear();
    GlueShell::Get().main = &gMain;
    EXPECT_TRUE(AcquireContextGLES());
    EXPECT_EQ(GlueShell::Get().calls, (std::vector<std::string>{"mainContext", "makeCurrent"}));
    GlueShell::Get().calls.clear();
    EXPECT_TRUE(AcquireContextGLES());
    EXPECT_EQ(GlueShell::Get().calls, std::vector<std::string>{"makeCurrent"});
}

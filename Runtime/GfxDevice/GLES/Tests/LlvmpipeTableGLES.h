#pragma once

// A real OpenGL ES 3 context on llvmpipe with a table initialised at level 2 (or under a
// capability profile), its state reset and a display framebuffer bound, for the tests of the
// GL services. Skips when another GL set-up owns the process.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace gles_test
{
struct LlvmpipeTableFixture : ::testing::Test
{
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 16;

    // False (and the test skipped) when the process belongs to another set-up.
    bool Start(const char* setup = "llvmpipe-level2", const CapsProfileGLES* profile = nullptr)
    {
        if (!ClaimProcessForGLSetup(setup))
            return false;
        ResetGraphicsCaps();
        context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        if (!context->IsCurrent())
        {
            ADD_FAILURE() << eagl::UnavailableReason();
            return false;
        }
        PlatformGLES platform;
        platform.capsProfile = profile;
        table = std::make_unique<FunctionTableGLES>(platform);
        {
            ConsoleCapture quiet;
            table->Init(2);
        }
        defaults.defaultFramebuffer = context->MakeDisplayFramebuffer(*table, kWidth, kHeight);
        table->ResetState(defaults);
        table->glViewport(0, 0, kWidth, kHeight);
        return true;
    }
    void TearDown() override
    {
        table.reset();
        context.reset();
        ResetGraphicsCaps();
    }

    GLint Get(GLenum name) const
    {
        GLint value = -1;
        table->glGetIntegerv(name, &value);
        return value;
    }

    // RGBA8 pixels of the display framebuffer, bottom row first. (A reset binds 0 for
    // reading, which a surfaceless context cannot read.)
    std::vector<uint8_t> ReadPixels(int32_t width, int32_t height) const
    {
        table->BindFramebuffer(1, defaults.defaultFramebuffer);
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0);
        table->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<FunctionTableGLES> table;
    ContextDefaultsGLES defaults;
};
} // namespace gles_test

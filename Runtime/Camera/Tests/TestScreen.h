#pragma once

#include <cstdint>

#include "Runtime/Platform/ScreenManager.h"

namespace camera_test
{
// A screen of the size a test gives, the screen manager while it lives. The size is read
// at every question, as a real screen's can change between frames.
class TestScreen : public ScreenManager
{
public:
    // A size the test keeps and may change.
    TestScreen(const int32_t* width, const int32_t* height) : m_Width(width), m_Height(height) { Install(); }
    // A fixed size.
    TestScreen(int32_t width, int32_t height) : m_FixedWidth(width), m_FixedHeight(height) { Install(); }
    ~TestScreen() override
    {
        if (GetScreenManager() == this)
            SetScreenManagerInstance(nullptr);
    }

    int32_t GetWidth() const override { return *m_Width; }
    int32_t GetHeight() const override { return *m_Height; }

private:
    void Install() { SetScreenManagerInstance(this); }

    int32_t m_FixedWidth = 0;
    int32_t m_FixedHeight = 0;
    const int32_t* m_Width = &m_FixedWidth;
    const int32_t* m_Height = &m_FixedHeight;
};
} // namespace camera_test

/*
 * Defines small scripts that record what the engine calls on them, and the plain functions through
 * which a test reaches them. The accessors ending in Class hand out the runtime classes for
 * registering the image and adding components. Once attached, the scripts are driven by the
 * engine's callbacks and report through shared counters and one text log, which the test reads
 * between frames. Nothing here resets the counters, so they are running totals for the process.
 */
#include "Classes/Tests/LightingFramesScripts.h"

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Managed/TalvoEngine/Transform.h"

namespace LightingScene
{
namespace te = TalvoEngine;

int32_t g_RenderObjectCalls = 0;
int32_t g_RenderImageCalls = 0;
int32_t g_BlockerMoves = 0;

class FlareBlocker final : public te::MonoBehaviour
{
    AOT_CLASS(FlareBlocker, te::MonoBehaviour)
    FlareBlocker() {}

    void Update()
    {
        // Counts before comparing, so a value of 30 moves the box in the 30th call. Later calls
        // count 31 and up, never match again, and the move happens once.
        if (++m_Updates != moveAfterUpdates)
            return;
        get_transform()->set_position(te::Vector3(blockX, blockY, blockZ));
        ++g_BlockerMoves;
    }

    int32_t moveAfterUpdates;
    float blockX;
    float blockY;
    float blockZ;

private:
    int32_t m_Updates = 0;
};

AOT_DEFINE_CLASS(FlareBlocker, "LightingScene", "FlareBlocker")
{
    AOT_METHOD(Update);
    // The scene writer puts the stored bytes as count, x, y, z; keep these registrations in step
    // with it.
    AOT_FIELD(moveAfterUpdates);
    AOT_FIELD(blockX);
    AOT_FIELD(blockY);
    AOT_FIELD(blockZ);
}

class SecondViewEffect final : public te::MonoBehaviour
{
    AOT_CLASS(SecondViewEffect, te::MonoBehaviour)
    SecondViewEffect() {}

    // No managed Blit exists: the destination is filled by rendering another camera into it.
    void OnRenderImage(te::RenderTexture* source, te::RenderTexture* destination)
    {
        (void)source;
        // Counted before the null test, so a call is recorded even when no camera is set.
        ++g_RenderImageCalls;
        if (effectCamera == nullptr)
            return;
        effectCamera->set_targetTexture(destination);
        // This nested render also triggers OnRenderObject: three frames with the effect on give 3
        // image calls and 6 object calls.
        effectCamera->Render();
        // Detaches the destination so that the camera does not keep pointing at a texture lent for
        // this call.
        effectCamera->set_targetTexture(nullptr);
    }

    void OnRenderObject() { ++g_RenderObjectCalls; }

    te::Camera* effectCamera;
};

AOT_DEFINE_CLASS(SecondViewEffect, "LightingScene", "SecondViewEffect")
{
    AOT_METHOD(OnRenderImage);
    AOT_METHOD(OnRenderObject);
    AOT_FIELD(effectCamera);
}

class OpaqueFilter final : public te::MonoBehaviour
{
    AOT_CLASS(OpaqueFilter, te::MonoBehaviour)
    OpaqueFilter() {}
    void OnRenderImage(te::RenderTexture*, te::RenderTexture*)
    {
        lighting_frames::FilterLog() += "opaque ";
    }
};

AOT_DEFINE_CLASS(OpaqueFilter, "LightingScene", "OpaqueFilter")
{
    // The attribute alone puts this filter in the opaque list; the class is otherwise built like
    // FinalFilter.
    AOT_METHOD(OnRenderImage).Attribute<te::ImageEffectOpaque>();
}

class FinalFilter final : public te::MonoBehaviour
{
    AOT_CLASS(FinalFilter, te::MonoBehaviour)
    FinalFilter() {}
    void OnRenderImage(te::RenderTexture*, te::RenderTexture*)
    {
        lighting_frames::FilterLog() += "final ";
    }
};

AOT_DEFINE_CLASS(FinalFilter, "LightingScene", "FinalFilter")
{
    AOT_METHOD(OnRenderImage);
}
class ThrowingFilter final : public te::MonoBehaviour
{
    AOT_CLASS(ThrowingFilter, te::MonoBehaviour)
    ThrowingFilter() {}
    void OnRenderImage(te::RenderTexture*, te::RenderTexture*)
    {
        // Logged before raising, otherwise the log would not show that the filter ran.
        lighting_frames::FilterLog() += "throwing ";
        aot::RaiseInvalidOperation("the filter failed");
    }
    void OnRenderObject() { aot::RaiseInvalidOperation("the render object failed"); }
};

AOT_DEFINE_CLASS(ThrowingFilter, "LightingScene", "ThrowingFilter")
{
    AOT_METHOD(OnRenderImage);
    AOT_METHOD(OnRenderObject);
}
} // namespace LightingScene

namespace lighting_frames
{
aot::Class* FlareBlockerClass()
{
    return LightingScene::FlareBlocker::StaticClass();
}

aot::Class* SecondViewEffectClass()
{
    return LightingScene::SecondViewEffect::StaticClass();
}

aot::Class* OpaqueFilterClass()
{
    return LightingScene::OpaqueFilter::StaticClass();
}

aot::Class* FinalFilterClass()
{
    return LightingScene::FinalFilter::StaticClass();
}

aot::Class* ThrowingFilterClass()
{
    return LightingScene::ThrowingFilter::StaticClass();
}

int32_t RenderObjectCalls()
{
    return LightingScene::g_RenderObjectCalls;
}

int32_t RenderImageCalls()
{
    return LightingScene::g_RenderImageCalls;
}

int32_t BlockerMoves()
{
    return LightingScene::g_BlockerMoves;
}

std::string& FilterLog()
{
    // Built on first use and returned by reference, so callers append to and clear the same
    // string.
    static std::string log;
    return log;
}

std::string AddScript(System::Object* gameObject, aot::Class* scriptClass)
{
    auto* go = aot::As<TalvoEngine::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    // Callers compare with "ok" exactly; any other text ends the test as its report.
    return go->AddComponent(aot::ClassGetSystemType(scriptClass)) != nullptr ? "ok" : "the script was not added";
}
} // namespace lighting_frames

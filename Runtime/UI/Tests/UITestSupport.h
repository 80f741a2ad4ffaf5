#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace ui_test
{
inline void RegisterRectTransformForUITests()
{
    UI::RectTransform::RegisterClassAndParent();
}

// Which game objects received "OnRectTransformDimensionsChange", in order.
inline std::vector<std::string>& DimensionMessages()
{
    static std::vector<std::string> received;
    return received;
}

// Which game objects' canvases received "OnCanvasGroupChanged", in order.
inline std::vector<std::string>& GroupMessages()
{
    static std::vector<std::string> received;
    return received;
}

// The group class's init, plus a recorder of the group message on canvases.
inline void InitializeCanvasGroupForUITests()
{
    UI::CanvasGroup::InitializeClass();
    RegisterMessageHandler(
        UI::Canvas::kClassID, kOnCanvasGroupChanged,
        [](Object* receiver, int32_t, MessagePayload&) {
            GroupMessages().push_back(static_cast<UI::Canvas*>(receiver)->GetGameObject().GetName());
        },
        0);
}

// The camera fixture (object model, render manager, a 100 x 100 screen) with the rect
// transform, canvas renderer and canvas classes registered as start-up registers them:
// the canvas class's init makes the canvas manager and installs the frame hooks.
class CanvasFixture : public camera_test::CameraFixture
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(UI::RectTransform::kClassID, &RegisterRectTransformForUITests,
                               &UI::RectTransform::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(UI::CanvasRenderer::kClassID, &UI::RegisterCanvasRendererClass,
                               &UI::CanvasRenderer::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(UI::Canvas::kClassID, &UI::RegisterCanvasClass, &UI::Canvas::InitializeClass, nullptr,
                               &UI::Canvas::CleanupClass);
        RegisterClassCallbacks(UI::CanvasGroup::kClassID, &UI::RegisterCanvasGroupClass,
                               &InitializeCanvasGroupForUITests, nullptr, nullptr);
    }

    void SetUp() override
    {
        DimensionMessages().clear();
        GroupMessages().clear();
        CameraFixture::SetUp();
    }

    void TearDown() override
    {
        CameraFixture::TearDown();
        GetPlayerLoopHooks() = PlayerLoopHooks();
    }

    static UI::CanvasManager& Manager() { return UI::GetCanvasManager(); }

    // A canvas on a new active object under parent (none: a root), with the given mode.
    static UI::Canvas* MakeCanvas(const char* name, Transform* parent = nullptr, int32_t mode = UI::kScreenSpaceOverlay,
                                  bool enabled = true)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        if (parent != nullptr)
            TransformOf(*go).SetParent(parent, false);
        auto* canvas = static_cast<UI::Canvas*>(
            CreateObjectOfClass(UI::Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        canvas->SetStoredRenderMode(mode);
        canvas->GetEnabledField() = enabled ? 1 : 0;
        go->AddComponentInternal(canvas);
        return canvas;
    }

    // A renderer on a new active object under parent.
    static UI::CanvasRenderer* MakeRenderer(const char* name, Transform& parent)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        TransformOf(*go).SetParent(&parent, false);
        auto* renderer = static_cast<UI::CanvasRenderer*>(
            CreateObjectOfClass(UI::CanvasRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(renderer);
        return renderer;
    }

    // A group on the object of component (or on a new object under parent).
    static UI::CanvasGroup* AddGroup(GameObject& go, float alpha = 1.0f, bool enabled = true)
    {
        auto* group = static_cast<UI::CanvasGroup*>(
            CreateObjectOfClass(UI::CanvasGroup::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        group->GetEnabledField() = enabled ? 1 : 0;
        group->SetAlpha(alpha);
        go.AddComponentInternal(group);
        return group;
    }

    static Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.GetTransform()); }
    static Transform& TransformOf(const Component& component) { return TransformOf(component.GetGameObject()); }
    static UI::RectTransform& RectOf(const Component& component)
    {
        return *UI::AsRectTransform(&TransformOf(component));
    }
};
} // namespace ui_test

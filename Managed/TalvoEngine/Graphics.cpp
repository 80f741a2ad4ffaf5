/*
 * Forwards texture drawing, gizmo drawing, gradients and culling groups to engine functions that
 * are looked up by their full managed signature, then registers the metadata of these classes.
 * Data mostly goes one way, from the script object or argument block into the engine. SendEvents
 * is the way back: it takes a block of records from the engine and passes them one by one to the
 * group's callback. Gradient and CullingGroup hand themselves to the engine, and their finalizers
 * run the native release as a step ahead of the base finalizer.
 */
#include "Managed/TalvoEngine/Graphics.h"

namespace TalvoEngine
{
// ---- Graphics ---------------------------------------------------------------------------------

void Graphics::DrawTexture(InternalDrawTextureArguments& arguments)
{
    AOT_ICALL(void (*)(InternalDrawTextureArguments*),
              "TalvoEngine.Graphics::DrawTexture(TalvoEngine.InternalDrawTextureArguments&)")
    (&arguments);
}

// ---- Gizmos -----------------------------------------------------------------------------------

void Gizmos::DrawLine(Vector3 from, Vector3 to)
{
    icall::Call(AOT_ICALL(void (*)(Vector3*, Vector3*),
                          "TalvoEngine.Gizmos::INTERNAL_CALL_DrawLine(TalvoEngine.Vector3&,TalvoEngine.Vector3&)"),
                from, to);
}

void Gizmos::set_color(Color value)
{
    icall::SetValue(AOT_ICALL(void (*)(Color*), "TalvoEngine.Gizmos::INTERNAL_set_color(TalvoEngine.Color&)"), value);
}

// ---- Gradient ---------------------------------------------------------------------------------

void Gradient::Init()
{
    AOT_ICALL(void (*)(Gradient*), "TalvoEngine.Gradient::Init()")(this);
}

void Gradient::Cleanup()
{
    AOT_ICALL(void (*)(Gradient*), "TalvoEngine.Gradient::Cleanup()")(this);
}

void Gradient::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { Cleanup(); });
}

// ---- CullingGroup -----------------------------------------------------------------------------

void CullingGroup::Dispose()
{
    AOT_ICALL(void (*)(CullingGroup*), "TalvoEngine.CullingGroup::Dispose()")(this);
}

void CullingGroup::FinalizerFailure()
{
    AOT_ICALL(void (*)(CullingGroup*), "TalvoEngine.CullingGroup::FinalizerFailure()")(this);
}

void CullingGroup::Finalize()
{
    ReleaseBeforeBaseFinalizer(this,
                               [this]
                               {
                                   // Dispose leaves m_Ptr at 0, so a group that was disposed in
                                   // time skips the failure call, and only one still holding its
                                   // native record reaches it.
                                   if (m_Ptr != nullptr)
                                       FinalizerFailure();
                               });
}

void CullingGroup::SendEvents(CullingGroup* group, void* events, int32_t count)
{
    // The callback is read once for the whole batch: a handler that replaces m_OnStateChanged
    // while it runs changes nothing for the records still to come.
    StateChanged* callback = aot::Checked(group)->m_OnStateChanged;
    if (callback == nullptr)
        return;
    // The block is read as packed 8-byte records, so record 2 starts at byte 16. The size check in
    // the header guards this layout.
    const CullingGroupEvent* records = static_cast<const CullingGroupEvent*>(events);
    // A count of zero or less invokes nothing.
    for (int32_t i = 0; i < count; ++i)
        callback->Invoke(records[i]);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::InternalDrawTextureArguments, "TalvoEngine", "InternalDrawTextureArguments")
{
    AOT_FIELD(screenRect);
    AOT_FIELD(texture);
    AOT_FIELD(sourceRect);
    AOT_FIELD(leftBorder);
    AOT_FIELD(rightBorder);
    AOT_FIELD(topBorder);
    AOT_FIELD(bottomBorder);
    AOT_FIELD(color);
    AOT_FIELD(material);
}

AOT_DEFINE_CLASS(TalvoEngine::Graphics, "TalvoEngine", "Graphics")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(DrawTexture);
}

AOT_DEFINE_CLASS(TalvoEngine::Gizmos, "TalvoEngine", "Gizmos")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(DrawLine);
    AOT_METHOD(set_color);
}

AOT_DEFINE_CLASS(TalvoEngine::Gradient, "TalvoEngine", "Gradient")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::CullingGroupEvent, "TalvoEngine", "CullingGroupEvent")
{
    AOT_FIELD(m_Index).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_PrevState).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ThisState).Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::CullingGroup, "TalvoEngine", "CullingGroup")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_OnStateChanged).Flags(aot::kFieldPrivate);
    AOT_METHOD(Dispose);
    AOT_METHOD(SendEvents);
}

AOT_DEFINE_CLASS(TalvoEngine::CullingGroup::StateChanged, "TalvoEngine", "StateChanged")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<TalvoEngine::CullingGroup>();
}

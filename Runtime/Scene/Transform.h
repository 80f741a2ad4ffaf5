#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/SceneRootNode.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Scale classification of a transform or of a whole chain.
enum TransformType : uint8_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1 << 0,
    kNonUniformScaleTransform = 1 << 1,
    kOddNegativeScaleTransform = 1 << 2,
};

enum TransformChangeMask : int32_t
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kParentingChanged = 0x20,
    kChangedFromLoadOrLayout = 0x40,
    kSiblingOrderChanged = 0x80,
    kInheritedFromAncestor = 0x100,
};

// Where a game object sits in the scene: local pose relative to its father, and its
// children in sibling order. The only owner of the hierarchy.
class Transform : public Component
{
    TALVO_OBJECT_CLASS(Transform, Component, 4, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // Longest chain of invalid caches rebuilt on the call stack in one pass.
    static constexpr int kMaxCacheStack = 31;

    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int32_t GetSupportedMessages() override;
    void SupportedMessagesChanged(int32_t mask) override;

    // Local values ------------------------------------------------------------------
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationNormalized(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalPositionDeferred(const Vector3f& position);
    void SetLocalRotationDeferred(const Quaternionf& rotation);
    void SetLocalScaleDeferred(const Vector3f& scale);
    void SendPendingChanges();
    void CopyLocalTRS(const Transform& source);
    void SetLocalEulerAngles(const Vector3f& degrees);
    Vector3f GetLocalEulerAngles() const;
    uint8_t GetLocalTransformType() const { return m_InternalTransformType; }
    void RecalculateTransformType();
    uint8_t GetPendingChangeMask() const { return m_PendingChangeMask; }
    void OrPendingChangeMask(uint8_t bits) { m_PendingChangeMask |= bits; }
    bool GetWantsChangeNotification() const { return m_WantsChangeNotification != 0; }
    void SetWantsChangeNotification(bool wants) { m_WantsChangeNotification = wants ? 1 : 0; }

    // Hierarchy ---------------------------------------------------------------------
    Transform* GetParent() const { return m_Father; }
    int32_t GetChildrenCount() const { return static_cast<int32_t>(m_Children.size()); }
    Transform& GetChild(int32_t index) const { return *m_Children[index]; }
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    bool SetParent(Transform* newParent, bool keepWorldPose = true);
    void RemoveFromParent();
    void SetSiblingIndex(int32_t index);
    int32_t GetSiblingIndex() const;
    bool IsChildOf(const Transform* other) const;
    int32_t GetDepth() const;
    Transform* FindRelativeTransformWithPath(const char* path, bool activeOnly = false);
    static Transform* FindTransformWithAbsolutePath(const char* path);
    EngineString CalculateTransformPath(const Transform* root) const;

    // Messages ----------------------------------------------------------------------
    void SendTransformChanged(int32_t mask);
    void SendMessageToHierarchy(const MessageDefinition& definition, MessagePayload& payload);
    void SendBeforeParentChangedToHierarchy();

    // World space -------------------------------------------------------------------
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScaleMatrix() const;
    Vector3f GetWorldScale() const;
    void SetPosition(const Vector3f& position);
    void SetPositionSilently(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationUnnormalized(const Quaternionf& rotation);
    void SetRotationSilently(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation);
    void SetWorldRotationAndScale(const Matrix3x3f& target);

    uint8_t CalculateLocalToWorldMatrix(Matrix4x4f& out);
    Matrix4x4f GetLocalToWorldMatrix();
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    void InvalidateMatrixCaches();
    bool IsMatrixCacheValid() const { return m_CacheValid != 0; }

    // Installs the hierarchy calls of the object model and registers the class.
    static void RegisterClassAndHooks();

    // The transform's link in its scene's list of root transforms (scene code only).
    SceneRootNode& GetSceneRootNode() { return m_SceneRootNode; }
    const SceneRootNode& GetSceneRootNode() const { return m_SceneRootNode; }

protected:
    // Layout code that derives the local position (rectangle transforms) stores it
    // without a message and sends its own.
    void SetLocalPositionWithoutNotification(const Vector3f& position) { m_LocalPosition = position; }

private:
    Matrix4x4f CalculateLocalMatrix() const;
    // Stores the world matrix of an ancestor beyond the stack limit, walking upward.
    void ComputeAndCacheWorldMatrixUpward();
    void LinkBelow(Transform* newParent);

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    Matrix4x4f m_CachedLocalToWorld;
    uint8_t m_CachedTransformType = 0;
    uint8_t m_CacheValid = 0;
    uint8_t m_PendingChangeMask = 11;
    uint8_t m_InternalTransformType = 0;
    // Beside the change mask: the change messages after an animation write read both and
    // nothing else of most transforms.
    uint8_t m_WantsChangeNotification = 0;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father = nullptr;
    SceneRootNode m_SceneRootNode;
};

// Local type of a scale alone: 0, 1, 2 or 6.
uint8_t ComputeTransformType(const Vector3f& scale);
// Combines a parent's chain type with a child's local type (parity of mirroring,
// non-uniform over uniform).
uint8_t CombineTransformType(uint8_t parentChain, uint8_t local);

#pragma once

// The assets an Animator plays and binds against. RuntimeAnimatorController (class 93) is
// the abstract base of animator controllers; PelorinController is this engine's one
// concrete controller: its ControllerConstant (a byte image checked before use), its clips,
// its state-machine behaviours and their ranges. Avatar holds an AvatarConstant image.
// Both tell the Animators linked to them when they change.
//
// Stored forms: "PelorinController" (version 2): m_Name, m_ControllerSize, m_Controller
// (the constant's bytes), m_AnimationClips, m_StateMachineBehaviours,
// m_StateMachineBehaviourRanges, m_StateMachineBehaviourIndices (version 1 has no index
// list: its ranges name the behaviours directly). "Avatar" (version 1): m_Name,
// m_AvatarSize, m_Avatar (the constant's bytes).

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Animator/StateMachineBehaviours.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Containers/MutualLinkList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"

namespace pelorin
{
struct AvatarConstant;
struct ControllerConstant;
} // namespace pelorin

// Which behaviours a state or state machine of a layer has: a run of the controller's
// behaviour index list.
struct StateMachineBehaviourRange
{
    uint32_t stateID = 0;
    int32_t layerIndex = 0;
    uint32_t startIndex = 0;
    uint32_t count = 0;

    static const char* GetTypeName() { return "StateMachineBehaviourRange"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    static constexpr bool kTransferIsFieldList = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stateID, "m_StateID");
        transfer.Transfer(layerIndex, "m_LayerIndex");
        transfer.Transfer(startIndex, "m_StartIndex");
        transfer.Transfer(count, "m_Count");
    }
};

class RuntimeAnimatorController : public NamedObject
{
    TALVO_OBJECT_CLASS(RuntimeAnimatorController, NamedObject, 93, true)

public:
    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode);

    // Null when the controller has none (or its stored constant was refused).
    virtual const pelorin::ControllerConstant* GetControllerConstant() const = 0;
    virtual const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const = 0;
    virtual const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const = 0;
    virtual StateMachineBehaviourMap GetStateMachineBehaviourMap() const = 0;

    // The Animators (and controller playables) that use this controller.
    MutualLinkList& GetUserList() { return m_Users; }
    // Tells every user that the controller changed ("OnDidModifyAnimatorController").
    void NotifyUsers();
    void PrepareForDestroy() override;

private:
    MutualLinkList m_Users;
};

// A constant read in place from a 16-byte aligned copy of its stored bytes: the bytes as
// stored until it is adopted, then the copy and the constant its check found there.
template <class Constant>
class CheckedConstantImage
{
public:
    typedef const Constant* (*Check)(const void* block, size_t size);

    CheckedConstantImage() = default;
    ~CheckedConstantImage() { Release(); }
    CheckedConstantImage(const CheckedConstantImage&) = delete;
    CheckedConstantImage& operator=(const CheckedConstantImage&) = delete;

    void SetStored(const void* block, size_t size);
    bool HasStored() const { return !m_Stored.empty(); }
    // The stored bytes become the image; false, with nothing kept, when check refuses them
    // (nothing stored is nothing to refuse).
    bool Adopt(Check check);
    void Release();
    // The stored form: the size under sizeName, then the bytes (the image's once adopted).
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, const char* sizeName, const char* bytesName);

    const Constant* GetConstant() const { return m_Constant; }
    const uint8_t* GetImage() const { return m_Image; }
    size_t GetImageSize() const { return m_ImageSize; }

private:
    uint8_t* m_Image = nullptr;
    size_t m_ImageSize = 0;
    const Constant* m_Constant = nullptr;
    dynamic_array<uint8_t> m_Stored = dynamic_array<uint8_t>(kMemAnimation);
};

class PelorinController final : public RuntimeAnimatorController
{
    TALVO_OBJECT_CLASS(PelorinController, RuntimeAnimatorController, 322, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    PelorinController(MemoryLabel label, ObjectCreationMode mode);
    ~PelorinController() override;

    void AwakeAfterLoad(int32_t mode) override;

    const pelorin::ControllerConstant* GetControllerConstant() const override { return m_Image.GetConstant(); }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const override { return m_Clips; }
    const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    StateMachineBehaviourMap GetStateMachineBehaviourMap() const override;

    // A constant laid out in one block of `size` bytes (copied; checked at once). False,
    // with the error logged, when the block is not a usable constant.
    bool SetControllerImage(const void* block, size_t size);
    void SetAnimationClips(const dynamic_array<PPtr<AnimationClip>>& clips);
    // The behaviours with their map (checked as stored ones are). False, with the error
    // logged and no behaviours kept, when the map does not fit the list.
    bool SetStateMachineBehaviours(const dynamic_array<PPtr<Object>>& behaviours,
                                   const dynamic_array<StateMachineBehaviourRange>& ranges,
                                   const dynamic_array<uint32_t>& indices);
    const uint8_t* GetControllerImage() const { return m_Image.GetImage(); }
    size_t GetControllerImageSize() const { return m_Image.GetImageSize(); }

private:
    // Checks the stored bytes; a refused image logs one error naming the controller.
    void AdoptImage();
    // A map that does not fit the behaviour list logs one error naming the controller and
    // leaves it without behaviours.
    bool CheckBehaviourMap();

    CheckedConstantImage<pelorin::ControllerConstant> m_Image;
    dynamic_array<PPtr<AnimationClip>> m_Clips{kMemAnimation};
    dynamic_array<PPtr<Object>> m_Behaviours{kMemAnimation};
    dynamic_array<StateMachineBehaviourRange> m_BehaviourRanges{kMemAnimation};
    dynamic_array<uint32_t> m_BehaviourIndices = dynamic_array<uint32_t>(kMemAnimation);
};

class Avatar final : public NamedObject
{
    TALVO_OBJECT_CLASS(Avatar, NamedObject, 323, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Avatar(MemoryLabel label, ObjectCreationMode mode);
    ~Avatar() override;

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;

    // Null when the avatar has none (or its stored constant was refused).
    const pelorin::AvatarConstant* GetAvatarConstant() const { return m_Image.GetConstant(); }
    bool IsHuman() const;
    bool SetAvatarImage(const void* block, size_t size);
    const uint8_t* GetAvatarImage() const { return m_Image.GetImage(); }
    size_t GetAvatarImageSize() const { return m_Image.GetImageSize(); }

    MutualLinkList& GetUserList() { return m_Users; }
    // Tells every user that the avatar changed ("OnDidModifyAvatar").
    void NotifyUsers();

private:
    // Checks the stored bytes; a refused image logs one error naming the avatar.
    void AdoptImage();

    CheckedConstantImage<pelorin::AvatarConstant> m_Image;
    MutualLinkList m_Users;
};

const pelorin::AvatarConstant* GetAvatarConstant(const Avatar* avatar);
bool IsHuman(const Avatar* avatar);

void RegisterRuntimeAnimatorControllerClass();
void RegisterPelorinControllerClass();
void RegisterAvatarClass();

extern const char* const kControllerImageRefusedError;
extern const char* const kBehaviourMapRefusedError;
extern const char* const kAvatarImageRefusedError;

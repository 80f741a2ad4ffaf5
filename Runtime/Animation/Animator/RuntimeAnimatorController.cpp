/*
 * Keeps the animation assets that hold a checked binary constant, animator controllers and
 * avatars, and tells their users about changes. Bytes arrive through a setter or through Transfer
 * and wait in CheckedConstantImage until Adopt copies them to an aligned block and runs the check;
 * only then does GetConstant return something. Loading therefore takes two steps, Transfer and
 * then AwakeAfterLoad, while the image setters do it all at once. Changes end in NotifyUsers,
 * called after the new data is in place, so a user that reads the asset in its handler sees the
 * new state.
 */
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"

#include <cstring>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Objects/MutualLinkMessages.h"
#include "Runtime/Serialize/ObjectSerialize.h"

const char* const kControllerImageRefusedError =
    "The animator controller '%s' holds a damaged state machine description; it is not used.";
const char* const kBehaviourMapRefusedError =
    "The animator controller '%s' holds a damaged state machine behaviour map; it runs without behaviours.";
const char* const kAvatarImageRefusedError = "The avatar '%s' holds a damaged skeleton description; it is not used.";

namespace
{
// A 16-byte aligned copy of stored bytes (blobs are read in place). Null for none.
uint8_t* CopyImageAligned(const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(AllocateLabelled(size, 16, kMemAnimation, kAllocateOptionReturnNullIfOutOfMemory,
                                                          __FILE__, __LINE__));
    if (block != nullptr)
        std::memcpy(block, bytes, size);
    return block;
}
} // namespace

// CheckedConstantImage -------------------------------------------------------------------------

template <class Constant>
void CheckedConstantImage<Constant>::SetStored(const void* block, size_t size)
{
    m_Stored.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
}

template <class Constant>
void CheckedConstantImage<Constant>::Release()
{
    // The constant lies inside this block, so pointers taken from GetConstant end with it.
    if (m_Image != nullptr)
        FreeLabelled(m_Image, kMemAnimation);
    m_Image = nullptr;
    m_ImageSize = 0;
    m_Constant = nullptr;
}

template <class Constant>
bool CheckedConstantImage<Constant>::Adopt(Check check)
{
    // The old image goes even if the new bytes are then refused: the object ends up with no
    // constant, not with the earlier one.
    Release();
    // This makes setting zero bytes a way to clear the constant without an error.
    if (m_Stored.empty())
        return true;
    m_Image = CopyImageAligned(m_Stored.data(), m_Stored.size());
    // When the copy could not be allocated, the check is given null and size 0.
    m_ImageSize = m_Image != nullptr ? m_Stored.size() : 0;
    // The copy now holds the bytes. Emptying m_Stored also makes HasStored false, so a later awake
    // does not adopt again. After a refusal neither form remains, and writing the object stores
    // size 0.
    m_Stored.clear_dealloc();
    m_Constant = check(m_Image, m_ImageSize);
    if (m_Constant != nullptr)
        return true;
    Release();
    return false;
}

template <class Constant>
template <class TransferFunction>
void CheckedConstantImage<Constant>::Transfer(TransferFunction& transfer, const char* sizeName, const char* bytesName)
{
    if constexpr (!TransferFunction::IsReading())
    {
        // Once adopted, the bytes exist only in the image, so they are lent to m_Stored for the
        // write. An image not adopted yet is written from m_Stored as it is.
        if (m_Image != nullptr)
            m_Stored.assign(m_Image, m_Image + m_ImageSize);
    }
    uint32_t size = static_cast<uint32_t>(m_Stored.size());
    transfer.Transfer(size, sizeName);
    transfer.Transfer(m_Stored, bytesName);
    if constexpr (!TransferFunction::IsReading())
    {
        // Left in place, these bytes would make HasStored true and the next awake would replace
        // the image, ending pointers to its constant.
        if (m_Image != nullptr)
            m_Stored.clear_dealloc();
    }
}

// The member definitions are in this file, so a further constant type needs its own line here. The
// Transfer member template is not covered by these lines; the Transfer functions below instantiate
// it by using it.
template class CheckedConstantImage<pelorin::ControllerConstant>;
template class CheckedConstantImage<pelorin::AvatarConstant>;

// RuntimeAnimatorController --------------------------------------------------------------------

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this, kMemAnimation)
{
    // A new controller has no users to tell yet, so only the generation changes.
    ChangeClipConstantsGeneration();
}

void RuntimeAnimatorController::NotifyUsers()
{
    // Every change of a controller may change the clips its references lead to.
    ChangeClipConstantsGeneration();
    // Sent after the generation has changed, so handlers already run under the new one.
    SendMessageToPeers(m_Users, kOnDidModifyAnimatorController);
}

void RuntimeAnimatorController::PrepareForDestroy()
{
    // Must come before the list is cleared, or there would be nobody left to tell. The constant
    // still exists at this point, as m_Image frees it only in its destructor.
    NotifyUsers();
    MutualLinkList::Clear(m_Users);
    NamedObject::PrepareForDestroy();
}

// PelorinController ----------------------------------------------------------------------------

PelorinController::PelorinController(MemoryLabel label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode)
{
}

PelorinController::~PelorinController() = default;

void PelorinController::AdoptImage()
{
    // A controller with nothing stored passes, so an empty one logs no error.
    if (!m_Image.Adopt(&pelorin::CheckControllerConstantBlob))
        ErrorStringObject(FormatString(kControllerImageRefusedError, GetName()), GetInstanceID());
}

bool PelorinController::SetControllerImage(const void* block, size_t size)
{
    // The bytes are copied before Adopt frees the old image, so the block may even be this
    // controller's own GetControllerImage.
    m_Image.SetStored(block, size);
    AdoptImage();
    NotifyUsers();
    // Size 0 leaves no constant but is a success: the caller asked for none.
    return m_Image.GetConstant() != nullptr || size == 0;
}

void PelorinController::SetAnimationClips(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    m_Clips.assign(clips.begin(), clips.end());
    NotifyUsers();
}

StateMachineBehaviourMap PelorinController::GetStateMachineBehaviourMap() const
{
    // The map points into this controller's arrays and copies nothing, so it holds only until they
    // change. A range with startIndex 2 and count 3 covers m_BehaviourIndices[2] to [4], whose
    // values are positions in m_Behaviours.
    StateMachineBehaviourMap map;
    map.ranges = m_BehaviourRanges.empty() ? nullptr : m_BehaviourRanges.data();
    map.rangeCount = static_cast<uint32_t>(m_BehaviourRanges.size());
    map.indices = m_BehaviourIndices.empty() ? nullptr : m_BehaviourIndices.data();
    map.indexCount = static_cast<uint32_t>(m_BehaviourIndices.size());
    return map;
}

bool PelorinController::CheckBehaviourMap()
{
    if (IsBehaviourMapValid(GetStateMachineBehaviourMap(), static_cast<uint32_t>(m_Behaviours.size())))
        return true;
    ErrorStringObject(FormatString(kBehaviourMapRefusedError, GetName()), GetInstanceID());
    // The three lists describe each other, so they go together; ranges kept alone would lead to
    // behaviours that are gone. The constant and the clips stay in use.
    m_Behaviours.clear_dealloc();
    m_BehaviourRanges.clear_dealloc();
    m_BehaviourIndices.clear_dealloc();
    return false;
}

bool PelorinController::SetStateMachineBehaviours(const dynamic_array<PPtr<Object>>& behaviours,
                                                  const dynamic_array<StateMachineBehaviourRange>& ranges,
                                                  const dynamic_array<uint32_t>& indices)
{
    m_Behaviours.assign(behaviours.begin(), behaviours.end());
    m_BehaviourRanges.assign(ranges.begin(), ranges.end());
    m_BehaviourIndices.assign(indices.begin(), indices.end());
    // Runs once all three lists are set, as they can only be judged together. Users are told even
    // after a refusal, because the earlier behaviours are gone as well.
    const bool kept = CheckBehaviourMap();
    NotifyUsers();
    return kept;
}

void PelorinController::AwakeAfterLoad(int32_t mode)
{
    RuntimeAnimatorController::AwakeAfterLoad(mode);
    // Adopt releases the current image first, so calling it with nothing stored would drop a
    // constant already in use.
    if (m_Image.HasStored())
        AdoptImage();
    // Stored ranges and indices are unchecked until here, so this has to precede the message to
    // the users.
    CheckBehaviourMap();
    NotifyUsers();
}

template <class TransferFunction>
void PelorinController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Remapping concerns object references, which the constant's bytes and the behaviour ranges
    // and indices do not carry; the clip and behaviour lists do, and take part.
    if constexpr (!TransferFunction::IsRemapping())
        m_Image.Transfer(transfer, "m_ControllerSize", "m_Controller");
    // Reading and remapping can both change which clips the references lead to, and neither calls
    // NotifyUsers here.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        ChangeClipConstantsGeneration();
    transfer.Transfer(m_Clips, "m_AnimationClips");
    transfer.Transfer(m_Behaviours, "m_StateMachineBehaviours");
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_BehaviourRanges, "m_StateMachineBehaviourRanges");
        bool indexed = true;
        // Only a read with a type tree can meet the older version; other transfers always have the
        // index list.
        if constexpr (TransferFunction::IsReadingWithTypeTree())
            indexed = !transfer.IsStoredVersionAtMost(1);
        if (indexed)
        {
            transfer.Transfer(m_BehaviourIndices, "m_StateMachineBehaviourIndices");
        }
        else
        {
            // Older data: the ranges name the behaviours themselves.
            m_BehaviourIndices.resize_uninitialized(m_Behaviours.size());
            // Each index names itself: 3 behaviours give 0, 1, 2, so an old range with startIndex
            // 1 and count 2 still leads to behaviours 1 and 2. The behaviours must already be
            // read, since their number sets the length.
            for (size_t i = 0; i < m_Behaviours.size(); ++i)
                m_BehaviourIndices[i] = static_cast<uint32_t>(i);
        }
    }
}

// Avatar ---------------------------------------------------------------------------------------

Avatar::Avatar(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this, kMemAnimation) {}

Avatar::~Avatar() = default;

void Avatar::AdoptImage()
{
    if (!m_Image.Adopt(&pelorin::CheckAvatarConstantBlob))
        ErrorStringObject(FormatString(kAvatarImageRefusedError, GetName()), GetInstanceID());
}

bool Avatar::SetAvatarImage(const void* block, size_t size)
{
    m_Image.SetStored(block, size);
    AdoptImage();
    NotifyUsers();
    // True for an adopted constant and for a cleared avatar, false only for refused bytes.
    return m_Image.GetConstant() != nullptr || size == 0;
}

bool Avatar::IsHuman() const
{
    return pelorin::IsHuman(m_Image.GetConstant());
}

void Avatar::NotifyUsers()
{
    // Unlike a controller's change, this leaves the clip constants generation alone.
    SendMessageToPeers(m_Users, kOnDidModifyAvatar);
}

void Avatar::AwakeAfterLoad(int32_t mode)
{
    NamedObject::AwakeAfterLoad(mode);
    // As with the controller, an awake without new bytes must keep the present image.
    if (m_Image.HasStored())
        AdoptImage();
    NotifyUsers();
}

void Avatar::PrepareForDestroy()
{
    // The links are needed to deliver the message, so they are cut only afterwards.
    NotifyUsers();
    MutualLinkList::Clear(m_Users);
    NamedObject::PrepareForDestroy();
}

template <class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if constexpr (!TransferFunction::IsRemapping())
        m_Image.Transfer(transfer, "m_AvatarSize", "m_Avatar");
}

const pelorin::AvatarConstant* GetAvatarConstant(const Avatar* avatar)
{
    // A missing avatar and one without a constant both give null, so callers need a single test.
    return avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
}

bool IsHuman(const Avatar* avatar)
{
    return avatar != nullptr && avatar->IsHuman();
}

void RegisterRuntimeAnimatorControllerClass()
{
    // The lookup lets this be called repeatedly; the class is registered only when it is not known
    // yet.
    if (FindClassInfo(RuntimeAnimatorController::kClassID) == nullptr)
        RegisterClass<RuntimeAnimatorController>();
}

void RegisterPelorinControllerClass()
{
    if (FindClassInfo(PelorinController::kClassID) == nullptr)
        RegisterClass<PelorinController>();
}

void RegisterAvatarClass()
{
    if (FindClassInfo(Avatar::kClassID) == nullptr)
        RegisterClass<Avatar>();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(PelorinController)
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Avatar)

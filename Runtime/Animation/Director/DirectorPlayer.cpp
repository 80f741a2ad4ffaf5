#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Animation/Pelorin/HumanNames.h"
#include "Runtime/Animation/Pelorin/Registration.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/ScriptingBackend.h"

const char* const kBindNullPlayableError = "The playable you are trying to bind is null.";
const char* const kBindNullPlayerError = "The player you are trying to bind is null.";

namespace
{
void FreeUnregisteredBinding(PlayableBinding* binding)
{
    if (binding->playerDataHandle != 0)
        ScriptingGCHandleFree(binding->playerDataHandle);
    TALVO_DELETE(binding, kMemDirector);
}

// Binds root to player inside the binding; false (with the error logged) for a null one.
bool BindPlayable(PlayableBinding& binding, DirectorPlayer* player, Playable* root, ScriptingObjectRef playerData)
{
    if (root == nullptr)
    {
        ErrorString(kBindNullPlayableError);
        return false;
    }
    if (player == nullptr)
    {
        ErrorString(kBindNullPlayerError);
        return false;
    }
    root->SetOutputConnection(PlayerLinkMarker(), 0);
    binding.players.push_back(player);
    binding.outputPorts.push_back(root->GetOutputCount() - 1);
    binding.roots.push_back(root);
    binding.frame.updateId = 0;
    if (playerData != nullptr)
        binding.playerDataHandle = ScriptingGCHandleNew(playerData);
    // The first hash and whether the graph may be checked off the main thread; no node
    // hears of this walk.
    PlayableGraphVisitor visitor;
    visitor.followPlaying = true;
    WalkGraph(visitor, binding.frame, root);
    binding.frame.threadSafe = visitor.threadSafe;
    binding.hashes.push_back(visitor.hash);
    return true;
}
} // namespace

void RegisterDirectorPlayerClass()
{
    RegisterClass<DirectorPlayer>();
}

void DirectorPlayer::InitializeClass()
{
    CreateDirectorManager();
    // The animation runtime's human name lists live as long as the players do.
    pelorin::human::BuildHumanNameLists();
    // Name hashes and the older field names of stored controller constants.
    pelorin::RegisterControllerRuntime();
}

void DirectorPlayer::CleanupClass()
{
    pelorin::human::FreeHumanNameLists();
    DestroyDirectorManager();
}

DirectorPlayer::~DirectorPlayer()
{
    // Normally gone through PrepareForDestroy; a player freed without it lets go here.
    Stop();
}

void DirectorPlayer::PrepareForDestroy()
{
    if (DirectorManager* manager = GetDirectorManagerPtr())
        manager->RemovePlayer(this);
    Stop();
    Behaviour::PrepareForDestroy();
}

void DirectorPlayer::GetUpdateCallbacks(dynamic_array<DirectorCallbackDeclaration>& out)
{
    out.push_back(DirectorCallbackDeclaration{&DirectorPlayer::ProcessGraphs, kDirectorAfterUpdate});
}

void DirectorPlayer::OnGraphTopologyChanged(FrameData& frame, Playable* root, int32_t outputPort)
{
    (void)frame;
    (void)root;
    (void)outputPort;
}

void DirectorPlayer::SetTime(double time)
{
    if (m_Binding != nullptr)
        m_Binding->frame.SetTime(time);
}

double DirectorPlayer::GetTime() const
{
    return m_Binding != nullptr ? m_Binding->frame.time : 0.0;
}

void DirectorPlayer::Play(Playable* root, ScriptingObjectRef playerData)
{
    Stop();
    PlayableBinding* binding = TALVO_NEW(PlayableBinding, kMemDirector)();
    binding->timeMode = GetTimeUpdateMode();
    binding->updatePhase = SetUpdatePhase();
    m_Binding = binding;
    // A failed bind leaves a binding without entries: nothing is processed for it.
    BindPlayable(*binding, this, root, playerData);

    binding->frame.playerData = binding->playerDataHandle != 0 ? ScriptingGCHandleGetTarget(binding->playerDataHandle) : nullptr;
    DirectorManager* manager = GetDirectorManagerPtr();
    if (binding->timeMode != kDirectorTimeManual && manager != nullptr)
    {
        manager->AddBindingOrQueue(binding);
        binding->registered = true;
    }
}

void DirectorPlayer::Stop()
{
    PlayableBinding* binding = m_Binding;
    if (binding == nullptr)
        return;
    m_Binding = nullptr;
    binding->destroyRequested = true;
    if (binding->playerDataHandle != 0)
        ScriptingGCHandleFree(binding->playerDataHandle);
    binding->playerDataHandle = 0;
    binding->frame.playerData = nullptr;
    if (binding->registered && GetDirectorManagerPtr() != nullptr)
    {
        // Freed when the manager drains its remove queue.
        binding->registered = false;
        QueueBindingRemoval(binding);
        return;
    }
    // Never entered in the manager (manual time, or no manager): nobody else frees it.
    FreeUnregisteredBinding(binding);
}

void DirectorPlayer::ProcessGraphs(const dynamic_array<DirectorBindingEntry>& entries)
{
    for (const DirectorBindingEntry& entry : entries)
    {
        if (entry.root == nullptr || entry.binding == nullptr)
            continue;
        PlayableGraphVisitor visitor;
        visitor.callback = &ProcessFrameVisitor;
        visitor.followPlaying = false;
        WalkGraph(visitor, entry.binding->frame, entry.root);
    }
}

#include "Runtime/IMGUI/UserAuthorizationDialog.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/MonoBehaviour.h"

UserAuthorizationDialogState& GetUserAuthorizationDialogState()
{
    static UserAuthorizationDialogState state;
    return state;
}

MonoBehaviour* UpdateUserAuthorizationDialog(UserAuthorizationDialogState& state)
{
    GameObject* dialog = PPtr<GameObject>(state.instanceID);
    if (!state.show)
    {
        if (dialog != nullptr)
            DestroyObjectImmediate(dialog, false);
        state.instanceID = 0;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = CreateGameObject("UserAuthorizationDialog", "Transform", "UserAuthorizationDialog", nullptr);
        if (dialog == nullptr)
            return nullptr;
        state.instanceID = dialog->GetInstanceID();
        dialog->SetHideFlags(1);
    }
    for (int32_t i = 0; i < dialog->GetComponentCount(); ++i)
    {
        if (dialog->GetComponentClassIDAtIndex(i) == MonoBehaviour::kClassID)
            return static_cast<MonoBehaviour*>(&dialog->GetComponentAtIndex(i));
    }
    return nullptr;
}

#pragma once

#include <cstdint>

class MonoBehaviour;

// The dialog that asks the user to allow a capability: while it shows, its script is the
// only one the GUI runs. The platform sets the show flag; the GUI keeps the object.
struct UserAuthorizationDialogState
{
    bool show = false;
    int32_t instanceID = 0; // the dialog's game object, 0 for none
};

// The process-wide state record.
UserAuthorizationDialogState& GetUserAuthorizationDialogState();

// While the show flag is set: the dialog's game object ("UserAuthorizationDialog", hidden
// with hide flags 1), made on first need, and its script component (null when the script
// could not be added). When the flag is clear the object is destroyed at once; null.
MonoBehaviour* UpdateUserAuthorizationDialog(UserAuthorizationDialogState& state);

#pragma once

#include "Runtime/Core/Containers/MutualLinkList.h"
#include "Runtime/Objects/MessageHandler.h"

// Sends the message, with an empty payload, to the owner of every peer of the list, from
// the last link to the first. Receivers may unlink themselves or others while it runs;
// every peer still linked when its turn comes is reached once (a clip tells the
// animators that use it that it changed).
void SendMessageToPeers(MutualLinkList& list, const MessageDefinition& message);

/*
 * Walks a link list backwards and messages the owner of each peer, passing over null owners.
 */
#include "Runtime/Objects/MutualLinkMessages.h"

void SendMessageToPeers(MutualLinkList& list, const MessageDefinition& message)
{
    list.ForEachPeerOwnerReverse(
        [&message](Object* owner)
        {
            if (owner != nullptr)
                SendMessageToObject(owner, message);
        });
}

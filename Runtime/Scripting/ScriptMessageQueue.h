#pragma once

// Texts that native plugin code sends to the scripts of a named game object. Any thread
// may queue one; the player loop delivers the queue once per frame on the main thread,
// after LateUpdate and before rendering, through SendMessage.

// The plugins' entry: the game object's path ("/" first: from the root), the method and
// the text, each NUL-terminated UTF-8 (null is taken as empty). Blocks while a delivery
// runs on another thread.
extern "C" void QueueScriptMessage(const char* objectName, const char* methodName, const char* message);

// Delivers every queued message, including those that scripts queue during the delivery,
// then empties the queue. A missing object or receiver is printed to the console.
void DeliverScriptMessages();

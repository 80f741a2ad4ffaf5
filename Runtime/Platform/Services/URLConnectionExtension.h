#pragma once

#include <functional>

#include "Platform/URLLoading/URLLoading.h"

// The platform layer's class-method extension of the URL connection:
// "customSendAsynchronousRequest:queue:completionHandler:" sends the request synchronously
// inside an operation of the given queue and hands the completion handler the response,
// the body and the error from that operation. Nothing in the engine sends it; plugins may.

using URLConnectionCompletionHandler = std::function<void(uikit::URLResponse*, uikit::Data*, uikit::Error*)>;

// Adds the class method to "NSURLConnection" (once; the player does it at start-up).
void InstallURLConnectionExtension();

// The method's body. A null queue runs nothing, as a message to no queue does.
void CustomSendAsynchronousRequest(uikit::URLRequest* request, uikit::OperationQueue* queue,
                                   URLConnectionCompletionHandler completionHandler);

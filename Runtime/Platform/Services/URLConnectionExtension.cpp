/*
 * Runs a synchronous URL request inside an operation of the caller's queue and calls the
 * completion handler from that same operation. Installing binds this to a selector on the
 * connection class, so callers can reach it by name.
 */
#include "Runtime/Platform/Services/URLConnectionExtension.h"

#include <mutex>

void CustomSendAsynchronousRequest(uikit::URLRequest* request, uikit::OperationQueue* queue,
                                   URLConnectionCompletionHandler completionHandler)
{
    if (queue == nullptr)
        return;
    // The operation may run after the caller has dropped its reference, so the closure holds one
    // of its own.
    uikit::Ref<uikit::URLRequest> kept(request);
    queue->AddOperationWithBlock(
        [kept, completionHandler]
        {
            // These references own the results until the handler returns; a handler that needs
            // them longer must copy them or take its own reference.
            uikit::Ref<uikit::URLResponse> response;
            uikit::Ref<uikit::Error> error;
            uikit::Ref<uikit::Data> data = uikit::URLConnection::SendSynchronousRequest(kept.Get(), &response, &error);
            if (completionHandler)
                completionHandler(response.Get(), data.Get(), error.Get());
        });
}

void InstallURLConnectionExtension()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The classes have to be registered before a method can be put on one of
                       // them.
                       uikit::EnsureURLLoadingClassesRegistered();
                       std::function<void(uikit::Class&, uikit::URLRequest*, uikit::OperationQueue*,
                                          URLConnectionCompletionHandler)>
                           method = [](uikit::Class&, uikit::URLRequest* request, uikit::OperationQueue* queue,
                                       URLConnectionCompletionHandler handler)
                       { CustomSendAsynchronousRequest(request, queue, std::move(handler)); };
                       uikit::URLConnection::StaticClass().ReplaceClassMethod(
                           "customSendAsynchronousRequest:queue:completionHandler:", std::move(method));
                   });
}

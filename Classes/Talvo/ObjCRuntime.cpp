/*
 * Adds or replaces the function behind a selector by looking up the method the class already
 * answers to and giving the new entry that method's signature.
 */
#include "Classes/Talvo/ObjCRuntime.h"

#include "Platform/UIKit/FoundationObjects.h"

void ObjCSetKnownInstanceMethod(uikit::Class* cls, std::string_view selector, std::type_index signature,
                                std::shared_ptr<const void> implementation)
{
    uikit::MethodEntry known;
    const bool found = cls != nullptr && cls->FindInstanceMethod(selector, known);
    TALVO_SHELL_ASSERT(found, "m");
    // Returning as well as asserting keeps the class unchanged where an assertion does not stop
    // the program.
    if (!found)
        return;
    // Installing a function of another shape would call it with the wrong arguments.
    TALVO_SHELL_ASSERT(known.signature == signature, "method signature differs from the known method's");
    if (known.signature != signature)
        return;
    uikit::MethodEntry entry;
    entry.selector = std::string(selector);
    entry.signature = known.signature;
    entry.function = std::move(implementation);
    cls->InstallInstanceMethod(entry);
}

/*
 * Returns 1 when a refusal carries no reason, when a tree exceeds the limits, or when its binary
 * copy does not read back equal; a refusal with a reason counts as success.
 */
#include "Platform/UIKitNotifications/Tests/Fuzz/PropertyListFuzzTarget.h"

#include <string>
#include <vector>

#include "Platform/UIKitNotifications/PropertyListBinary.h"

void PropertyListFuzzInitialize() {}

int PropertyListFuzzOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    uikit::PropertyListRef root = uikit::ReadPropertyList(data, size, &error);
    if (!root)
        return error.empty() ? 1 : 0;
    if (!uikit::IsWithinLimits(root))
        return 1;
    const std::vector<uint8_t> binary = uikit::WritePropertyListBinary(root);
    uikit::PropertyListRef again = uikit::ReadPropertyListBinary(binary.data(), binary.size(), &error);
    return uikit::PropertyList::Equal(root, again) ? 0 : 1;
}

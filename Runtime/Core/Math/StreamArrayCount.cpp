/*
 * A single bounds check that logs only when it fails.
 */
#include "Runtime/Core/Math/StreamArrayCount.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

bool ValidateStreamArrayCount(int64_t count, size_t elementBytes, size_t bytesRemaining)
{
    // Dividing the bytes left avoids the overflow that count * elementBytes could hit. The
    // division rounds down, so a partly present element does not count.
    if (count >= 0 && (elementBytes == 0 || static_cast<uint64_t>(count) <= bytesRemaining / elementBytes))
        return true;
    ErrorString(FormatString("Stored array size %lld does not fit the stream (%zu bytes per element, %zu bytes left)",
                             static_cast<long long>(count), elementBytes, bytesRemaining));
    return false;
}

// The transform, rectangle-transform and canvas bindings are registered once each under the
// names the managed engine asks for (the managed side's texts before "(").
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Startup/RegistrationLists.h"

// Counts how often each name occurs in the registration list and then looks up the expected names.
// A count of 1 passes, a missing name reads 0, and a name registered twice reads 2, so both
// mistakes fail the same check.
TEST(SceneBindingNames, EachManagedNameIsRegisteredOnce)
{
    // Keys are full names of the form class, "::", method. Names registered beyond the ones listed
    // below are counted but not checked.
    std::map<std::string, int> registered;
    for (const InternalCallRegistration& entry : GetInternalCallRegistrations())
        ++registered[entry.name];

    const char* const transformCalls[] = {
        "INTERNAL_get_position", "INTERNAL_set_position", "INTERNAL_get_localPosition", "INTERNAL_set_localPosition",
        "INTERNAL_get_localEulerAngles", "INTERNAL_set_localEulerAngles", "INTERNAL_get_rotation", "INTERNAL_set_rotation",
        "INTERNAL_get_localRotation", "INTERNAL_set_localRotation", "INTERNAL_get_localScale", "INTERNAL_set_localScale",
        "get_parentInternal", "set_parentInternal", "SetParent", "INTERNAL_get_worldToLocalMatrix", "INTERNAL_CALL_LookAt",
        "INTERNAL_CALL_TransformDirection", "INTERNAL_CALL_TransformPoint", "INTERNAL_CALL_InverseTransformPoint",
        "get_childCount", "SetAsFirstSibling", "SetAsLastSibling", "IsChildOf", "GetChild",
    };
    const char* const rectCalls[] = {
        "INTERNAL_get_rect",       "INTERNAL_get_anchorMin",        "INTERNAL_set_anchorMin",        "INTERNAL_get_anchorMax",
        "INTERNAL_set_anchorMax",  "INTERNAL_get_anchoredPosition", "INTERNAL_set_anchoredPosition", "INTERNAL_get_sizeDelta",
        "INTERNAL_set_sizeDelta",  "INTERNAL_get_pivot",            "INTERNAL_set_pivot",
    };
    const char* const utilityCalls[] = {"INTERNAL_CALL_RectangleContainsScreenPoint", "INTERNAL_CALL_PixelAdjustPoint",
                                        "INTERNAL_CALL_PixelAdjustRect"};
    const char* const textCalls[] = {"Init", "Dispose_cpp", "INTERNAL_CALL_Populate_Internal_cpp", "INTERNAL_get_rectExtents",
                                     "get_vertexCount", "get_characterCount", "get_lineCount", "GetVerticesInternal",
                                     "GetCharactersInternal", "GetLinesInternal"};
    // The texts are compared byte for byte, so the spelling "Indicies" has to stay the same here
    // and in the registration.
    const char* const streamCalls[] = {"SplitUIVertexStreamsInternal", "SplitIndiciesStreamsInternal", "CreateUIVertexStreamInternal"};
    // The name arrays differ in length, so a group holds a pointer to the first name and a count
    // taken with std::size while the array type is still known.
    struct Group
    {
        const char* className;
        const char* const* names;
        size_t count;
    };
    const Group groups[] = {
        {"TalvoEngine.Transform", transformCalls, std::size(transformCalls)},
        {"TalvoEngine.RectTransform", rectCalls, std::size(rectCalls)},
        {"TalvoEngine.RectTransformUtility", utilityCalls, std::size(utilityCalls)},
        {"TalvoEngine.TextGenerator", textCalls, std::size(textCalls)},
        {"TalvoEngine.CanvasRenderer", streamCalls, std::size(streamCalls)},
    };
    for (const Group& group : groups)
        for (size_t i = 0; i < group.count; ++i)
        {
            const std::string name = std::string(group.className) + "::" + group.names[i];
            // operator[] inserts 0 for a name that was not registered, which then fails against 1.
            // EXPECT_EQ lets the loops go on, so one run reports each wrong name, and the streamed
            // text tells which one it was.
            EXPECT_EQ(1, registered[name]) << name;
        }
}

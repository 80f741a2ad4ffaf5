#pragma once

#include "Platform/UIKitNotifications/PropertyList.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// The user info of notifications between the platform's property lists and managed
// collections, for the internal calls of the managed LocalNotification and
// RemoteNotification. Both directions run inside an internal call: a value they cannot
// convert raises the managed exception "Invalid key/value type." in the calling script.

// The managed exception's message.
extern const char* const kInvalidUserInfoValueMessage; // "Invalid key/value type."

// dictionary -> System.Collections.Hashtable (text keys only; a pair is added when its
// value converts to something), array -> ArrayList of the elements that convert, text ->
// string, data -> ArrayList of boxed System.Byte, date -> System.DateTime (ticks since
// 0001, kind unspecified), number -> boxed Boolean "c", Double "d", Single "f", Int32 "i",
// Int64 "q" and nothing for any other encoding. Null gives null.
ScriptingObjectRef PropertyListToScripting(const uikit::PropertyListRef& value);

// IDictionary -> dictionary (System.String keys; the runtime's Hashtable is enumerated
// through its keys), IList -> data when its first element is a System.Byte (every element
// must be one), else an array of the elements that convert, String -> text, DateTime ->
// date (its universal time), Int32 / Int64 / Single / Double / Boolean -> numbers. Null
// gives null. Script data is bounded like data from outside the process: trees deeper or
// larger than uikit::PropertyListLimits (a list that holds itself, say) are refused with
// the same exception.
uikit::PropertyListRef ScriptingToPropertyList(ScriptingObjectRef value);

/*
 * Resolves managed classes and methods from their names. Class lookups go through
 * FindScriptingClass, which uses the installed finder or else the default search, and method
 * lookups build on it. The Find functions return null silently, while the Require ones also log an
 * error and still return null, so callers must check in both cases. The finder and engine image
 * are atomics that can be replaced at run time.
 */
#include "Runtime/Scripting/ScriptingLookup.h"

#include <atomic>
#include <cstdio>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
std::atomic<ScriptingClassFinder> s_ClassFinder{nullptr};
std::atomic<ScriptingImageRef> s_EngineImage{nullptr};

ScriptingClassRef DefaultFindClass(const char*, const char* nameSpace, const char* className)
{
    // The assembly name is ignored here. A core library class therefore wins over one with the
    // same namespace and name in another image.
    ScriptingImageRef corlib = ScriptingGetCorlib();
    if (ScriptingClassRef klass = ScriptingClassFromName(corlib, nameSpace, className))
        return klass;
    for (ScriptingImageRef image : aot::GetImages())
    {
        if (image == corlib)
            continue;
        if (ScriptingClassRef klass = ScriptingClassFromName(image, nameSpace, className))
            return klass;
    }
    return nullptr;
}

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

void SetScriptingClassFinder(ScriptingClassFinder finder)
{
    s_ClassFinder.store(finder);
}

void SetScriptingEngineImage(ScriptingImageRef image)
{
    s_EngineImage.store(image);
}

ScriptingImageRef GetScriptingEngineImage()
{
    if (ScriptingImageRef image = s_EngineImage.load())
        return image;
    // Not stored in s_EngineImage, so the search is repeated on each call until an image is set.
    return aot::FindImage("TalvoEngine.dll");
}

ScriptingClassRef FindScriptingClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    if (className == nullptr)
        return nullptr;
    ScriptingClassFinder finder = s_ClassFinder.load();
    // A null namespace becomes the empty string, but a null assembly name reaches the finder
    // unchanged.
    return finder != nullptr ? finder(assemblyName, OrEmpty(nameSpace), className) : DefaultFindClass(assemblyName, OrEmpty(nameSpace), className);
}

ScriptingClassRef RequireScriptingClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    ScriptingClassRef klass = FindScriptingClass(assemblyName, nameSpace, className);
    if (klass == nullptr)
    {
        char message[1024];
        // A null namespace with class Foo in mscorlib.dll gives "[mscorlib.dll].Foo". Longer texts
        // are cut to 1023 characters.
        std::snprintf(message, sizeof(message), "Unable to find type [%s]%s.%s", OrEmpty(assemblyName), OrEmpty(nameSpace), OrEmpty(className));
        LogString(message, 0, "", 0, kLogFlagError, 0);
    }
    return klass;
}

ScriptingMethodRef FindScriptingMethod(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassRef klass = FindScriptingClass(assemblyName, nameSpace, className);
    // -1 accepts any parameter count, so overloads are not told apart.
    return klass != nullptr ? ScriptingClassGetMethodByName(klass, methodName, -1) : nullptr;
}

ScriptingMethodRef RequireScriptingMethod(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodRef method = FindScriptingMethod(assemblyName, nameSpace, className, methodName);
    // A missing class and a missing method give this same message.
    if (method == nullptr)
    {
        char message[1024];
        std::snprintf(message, sizeof(message), "Unable to find method %s in [%s]%s.%s", OrEmpty(methodName), OrEmpty(assemblyName),
                      OrEmpty(nameSpace), OrEmpty(className));
        LogString(message, 0, "", 0, kLogFlagError, 0);
    }
    return method;
}

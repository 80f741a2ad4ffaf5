/*
 * Looks up a managed method by name on a component's runtime class and invokes it, which lets
 * callers work with plain component references. The public functions only pack arguments and
 * unpack results; the lookup, the checks and the passing on of exceptions happen in one shared
 * helper.
 */
#include "Game/UiCalls.h"

#include <string>

#include "Platform/AotRuntime/AotRuntime.h"

namespace Game::ui
{
namespace
{
System::Object* Call(TalvoEngine::Component* target, const char* name, void** arguments, int32_t argumentCount)
{
    aot::Checked(target);
    const aot::Class* klass = aot::ObjectGetClass(target);
    aot::Method* method = aot::FindMethodInHierarchy(klass, name, aot::kSearchInstanceOnly);
    // The lookup goes by name alone, so the parameter count is compared before the argument array
    // is handed over.
    if (method == nullptr || aot::MethodGetParameterCount(method) != argumentCount)
    {
        const std::string nameSpace = aot::ClassGetNamespace(klass);
        // A class without a namespace gets no leading dot, as in "Method 'Image.set_sprite' not
        // found."
        const std::string message = "Method '" + (nameSpace.empty() ? "" : nameSpace + ".") + aot::ClassGetName(klass) + "." + name + "' not found.";
        aot::RaiseByName("System", "MissingMethodException", message.c_str());
    }
    // The invoke hands a managed exception back through this pointer; it is raised again so that
    // the caller sees it as if it had called the method directly.
    System::Exception* exception = nullptr;
    System::Object* result = aot::MethodInvoke(method, target, arguments, &exception);
    if (exception != nullptr)
        aot::Raise(exception);
    return result;
}
} // namespace

void SetSprite(TalvoEngine::Component* image, TalvoEngine::Sprite* sprite)
{
    void* arguments[] = {sprite};
    Call(image, "set_sprite", arguments, 1);
}

void SetTexture(TalvoEngine::Component* rawImage, TalvoEngine::Texture* texture)
{
    void* arguments[] = {texture};
    Call(rawImage, "set_texture", arguments, 1);
}

TalvoEngine::Color GetColor(TalvoEngine::Component* graphic)
{
    System::Object* boxed = Call(graphic, "get_color", nullptr, 0);
    // The colour comes back boxed, so its fields begin just after the object header.
    return *reinterpret_cast<TalvoEngine::Color*>(reinterpret_cast<char*>(aot::Checked(boxed)) + aot::kObjectHeaderSize);
}

void SetColor(TalvoEngine::Component* graphic, TalvoEngine::Color color)
{
    // A value type is passed by its address, whereas the sprite and texture above are passed as
    // the object pointers themselves.
    void* arguments[] = {&color};
    Call(graphic, "set_color", arguments, 1);
}

void MarkMaterialDirty(TalvoEngine::Component* graphic)
{
    Call(graphic, "MarkMaterialDirty", nullptr, 0);
}
} // namespace Game::ui

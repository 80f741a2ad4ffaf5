/*
 * Joins the elements of a script array into text and adds elements to it; the array's ToString is
 * a join with a comma.
 */
#include "Managed/TalvoEngine/ScriptArray.h"

#include <string>

namespace TalvoScript::Lang
{
System::String* Builtins::join(System::Collections::ArrayList* items, System::String* separator)
{
    aot::Checked(items);
    std::u16string text;
    for (int32_t i = 0; i < items->get_Count(); ++i)
    {
        // The separator goes before each element but the first, even around null ones: "a", null,
        // "b" with "," give "a,,b". A null separator adds nothing, and an empty list gives empty
        // text.
        if (i > 0 && separator != nullptr)
            text.append(separator->Chars(), static_cast<size_t>(separator->Length()));
        if (System::Object* item = items->get_Item(i))
            if (System::String* itemText = item->ToString())
                text.append(itemText->Chars(), static_cast<size_t>(itemText->Length()));
    }
    return System::String::NewUTF16(text.data(), static_cast<int32_t>(text.size()));
}

int32_t Array::Add(System::Object* value)
{
    // The count is read after the append, so the first Add on an empty array returns 1, not index
    // 0.
    System::Collections::ArrayList* items = get_InnerList();
    items->Add(value);
    return items->get_Count();
}

System::String* Array::ToString()
{
    return Join(AOT_STRING(","));
}
} // namespace TalvoScript::Lang

using namespace TalvoScript::Lang;

AOT_DEFINE_CLASS(Builtins, "TalvoScript.Lang", "Builtins")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_METHOD(join);
}

AOT_DEFINE_CLASS(TalvoScript::Lang::Array, "TalvoScript.Lang", "Array")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_METHOD(Add);
    AOT_METHOD(Join);
    AOT_METHOD(join);
    AOT_METHOD(ToString).Virtual();
}

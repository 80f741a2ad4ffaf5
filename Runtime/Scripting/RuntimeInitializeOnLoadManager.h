#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/AlignedString.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// The static managed methods marked to run once when the player starts, before and after
// the objects of its first scene are awoken (class 300, slot 19). The tables are worked
// out when the player data is built; here they are kept, transferred and run.
class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager, 300, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    template <class T>
    using Vector = std::vector<T, StlAllocator<T, kMemManager>>;

    // A class with load-time methods.
    struct ClassInfo
    {
        static const char* GetTypeName() { return "ClassInfo"; }
        static constexpr bool kMayHoldReferences = false;
        static constexpr uint64_t kMinimumStreamSize = 24;

        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        EngineString m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsTalvoClass = false;

        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // One load-time method.
    struct ClassMethodInfo
    {
        static const char* GetTypeName() { return "ClassMethodInfo"; }
        static constexpr bool kMayHoldReferences = false;
        static constexpr uint64_t kMinimumStreamSize = 12;

        int32_t m_ClassIndex = 0;
        EngineString m_MethodName;
        int32_t m_OrderNumber = 0;

        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Class callbacks: the two scene handlers join engine events 5 and 6, and leave them.
    static void InitializeClass();
    static void CleanupClass();

    // The two order lists of one phase (true: before the awakening), each on a copy.
    void ExecuteInitializeOnLoad(bool beforeSceneAwake);
    // Each entry's method looked up by name and invoked as a static method without
    // arguments; a method that cannot be found is skipped silently, an entry that refers
    // outside the stored tables with an error naming the list and the entry.
    void ExecuteMethods(const Vector<int32_t>& order, const char* listName);

    Vector<AlignedString> m_AssemblyNames;
    Vector<AlignedString> m_NamespaceNames;
    Vector<ClassInfo> m_ClassInfos;
    Vector<ClassMethodInfo> m_ClassMethodInfos;
    Vector<int32_t> m_BeforeTalvoMethodExecutionOrders;
    Vector<int32_t> m_AfterTalvoMethodExecutionOrders;
    Vector<int32_t> m_BeforeMethodExecutionOrders;
    Vector<int32_t> m_AfterMethodExecutionOrders;
};

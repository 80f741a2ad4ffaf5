// Logging: the logger's filter, the default handler's internal calls, unhandled
// exceptions, crash reports; the stack-trace texts the engine asks StackTraceUtility for.
#include <algorithm>

#include <gtest/gtest.h>

#include "Managed/TalvoEngine/StackTraceUtility.h"
#include "Managed/TalvoEngine/Tests/BehaviourTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using BehaviourTests::Calls;
using ManagedTests::BoundWrapper;
using ManagedTests::RaisedClass;
using ManagedTests::Stub;
using TalvoEngine::LogType;

namespace
{
using LogStub = Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
                     void(LogType, System::String*, TalvoEngine::Object*)>;
using LogExceptionStub =
    Stub<"TalvoEngine.DebugLogHandler::Internal_LogException(System.Exception,TalvoEngine.Object)", void(System::Exception*, TalvoEngine::Object*)>;
using NativeUnhandledStub = Stub<"TalvoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler()", void()>;
using GetReportsStub = Stub<"TalvoEngine.CrashReport::GetReports()", aot::Array<System::String*>*()>;
using GetReportDataStub =
    Stub<"TalvoEngine.CrashReport::GetReportData(System.String,System.Double&,System.String&)", void(System::String*, double*, System::String**)>;
using RemoveReportStub = Stub<"TalvoEngine.CrashReport::RemoveReport(System.String)", int32_t(System::String*)>;

// What reached the engine's log: "type|message|context".
std::vector<std::string>& EngineLog()
{
    // One list for the whole process, made on first use. Lines stay in it between tests until
    // something clears it.
    static std::vector<std::string> lines;
    return lines;
}

// A test calls this before it logs anything: it empties the shared list and puts both recording
// handlers in place.
void RecordEngineLog()
{
    EngineLog().clear();
    // The handlers capture nothing and reach the list through EngineLog, so they stay valid after
    // the test that installed them.
    LogStub::Set([](LogType type, System::String* message, TalvoEngine::Object* context) {
        EngineLog().push_back(std::to_string(static_cast<int32_t>(type)) + "|" + aot::StringToUTF8(message) + "|" + BehaviourTests::TextOf(context));
    });
    LogExceptionStub::Set([](System::Exception* exception, TalvoEngine::Object* context) {
        // Exceptions arrive through a separate internal call without a log type, so a word takes
        // the number's place at the start of the line.
        EngineLog().push_back("exception|" + aot::StringToUTF8(exception->get_Message()) + "|" + BehaviourTests::TextOf(context));
    });
}

// Plants a trace without throwing, which gives the tests a fixed text to compare. The same object
// is returned so that the call can wrap a construction.
System::Exception* ExceptionWithTrace(System::Exception* exception, const char* trace)
{
    exception->m_StackTrace = System::String::New(trace);
    return exception;
}

// Calls a StackTraceUtility member the way the engine does: through metadata, so that
// the invocation's own frame is on the shadow stack.
System::Object* InvokeUtility(const char* name, void** arguments)
{
    // The count of -1 leaves the number of parameters open, so one helper finds both
    // ExtractStackTrace, which has none, and ExtractStringFromExceptionInternal, which has three.
    aot::Method* method = aot::ClassFindMethod(TalvoEngine::StackTraceUtility::StaticClass(), name, -1, 0);
    return aot::MethodInvoke(method, nullptr, arguments, nullptr);
}

// Sets the static project folder for one scope. The destructor resets it to null and not to the
// earlier value, so two of these must not be nested.
class ProjectFolder
{
public:
    explicit ProjectFolder(const char* folder) { TalvoEngine::StackTraceUtility::SetProjectFolder(System::String::New(folder)); }
    ~ProjectFolder() { TalvoEngine::StackTraceUtility::SetProjectFolder(nullptr); }
};
} // namespace

TEST(ManagedLogger, TheFilterPassesTypesUpToItAndExceptionsAlways)
{
    // The image has to be registered before an object of its RecordingLogHandler class is made.
    BehaviourTests::RegisterBehaviourTestImage();
    auto* logger = aot::New<TalvoEngine::Logger>(aot::New<BehaviourTests::RecordingLogHandler>());
    EXPECT_TRUE(logger->get_logEnabled());
    EXPECT_EQ(logger->get_filterLogType(), LogType::Log);
    // allowed[filter][type]
    const bool allowed[5][5] = {
        {true, false, false, false, true},
        {true, true, false, false, true},
        {true, true, true, false, true},
        {true, true, true, true, true},
        {true, true, true, true, true},
    };
    // Types number from 0 for errors through 1 for asserts, 2 for warnings and 3 for plain
    // messages, with 4 for exceptions. A type passes if it is not above the filter, or if it is 4.
    // With filter 2, type 3 is held back while 4 passes.
    for (int32_t filter = 0; filter < 5; ++filter)
        for (int32_t type = 0; type < 5; ++type)
        {
            logger->set_filterLogType(static_cast<LogType>(filter));
            // Cleared on each round, so the size afterwards is exactly 1 or 0 for this pair.
            Calls().clear();
            logger->Log(static_cast<LogType>(type), System::String::New("m"));
            // The query and the actual logging are checked against the same table entry, so the
            // two cannot drift apart.
            EXPECT_EQ(logger->IsLogTypeAllowed(static_cast<LogType>(type)), allowed[filter][type]) << filter << " " << type;
            EXPECT_EQ(Calls().size(), allowed[filter][type] ? 1u : 0u) << filter << " " << type;
        }

    // Messages go through the single-argument format; null has its own text; contexts pass.
    logger->set_filterLogType(LogType::Log);
    Calls().clear();
    TalvoEngine::Object* context = BoundWrapper<TalvoEngine::Object>(-2);
    // The braces have to come out as written: the message is an argument of the format, not the
    // format itself.
    logger->Log(LogType::Warning, System::String::New("{0} stays"), context);
    logger->Log(LogType::Log, nullptr);
    logger->LogException(aot::New<System::Exception>(System::String::New("bad")), context);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"log 2 -2 {0} stays", "log 3 null Null", "exception bad -2"}));

    // Switched off, nothing passes, exceptions included.
    logger->set_logEnabled(false);
    Calls().clear();
    for (int32_t type = 0; type < 5; ++type)
        logger->Log(static_cast<LogType>(type), System::String::New("m"));
    logger->LogException(aot::New<System::Exception>(System::String::New("bad")), nullptr);
    auto* noArguments = aot::Array<System::Object*>::New(0);
    // LogFormat is a separate way in, so it has to respect the switch on its own account.
    logger->LogFormat(LogType::Error, nullptr, System::String::New("x"), noArguments);
    EXPECT_TRUE(Calls().empty());
    // The list is shared with other tests and is left empty for them.
    Calls().clear();
}

TEST(ManagedLogger, DebugPutsMessagesIntoTheEngineLog)
{
    RecordEngineLog();
    TalvoEngine::Object* context = BoundWrapper<TalvoEngine::Object>(-6);
    TalvoEngine::Debug::Log(System::String::New("plain"));
    TalvoEngine::Debug::LogWarning(System::String::New("careful"));
    TalvoEngine::Debug::LogWarning(System::String::New("careful here"), context);
    TalvoEngine::Debug::LogError(System::String::New("broken"));
    // A null message becomes the text "Null", while the context still travels with it as -6.
    TalvoEngine::Debug::LogError(nullptr, context);
    // print takes an arbitrary object and logs its text, which for a type object is the full class
    // name, at type 3.
    TalvoEngine::MonoBehaviour::print(aot::TypeObjectOf<TalvoEngine::Debug>());
    TalvoEngine::Debug::LogException(aot::New<System::Exception>(System::String::New("thrown")));
    TalvoEngine::Debug::LogException(aot::New<System::Exception>(System::String::New("thrown here")), context);
    EXPECT_EQ(EngineLog(), (std::vector<std::string>{"3|plain|null", "2|careful|null", "2|careful here|-6", "0|broken|null", "0|Null|-6",
                                                     "3|TalvoEngine.Debug|null", "exception|thrown|null", "exception|thrown here|-6"}));
    // The logger is shared: a filter set through one access has to be seen through the next.
    EXPECT_EQ(TalvoEngine::Debug::get_logger(), TalvoEngine::Debug::get_logger());
    // The default handler formats the class library's way.
    EngineLog().clear();
    auto* arguments = aot::Array<System::Object*>::New(2);
    arguments->Items()[0] = System::String::New("a");
    arguments->Items()[1] = nullptr;
    // "{0}" gives a, the null argument gives an empty text and the doubled braces give single
    // ones, so the message is "a--{}". The leading 1 is the assert type.
    TalvoEngine::Debug::get_logger()->LogFormat(LogType::Assert, nullptr, System::String::New("{0}-{1}-{{}}"), arguments);
    EXPECT_EQ(EngineLog(), (std::vector<std::string>{"1|a--{}|null"}));
}

TEST(ManagedLogger, UnhandledExceptionsAreLoggedWithTheirInnerOnesThenHandedToTheEngine)
{
    RecordEngineLog();
    NativeUnhandledStub::Set();
    // Registered at each load of the assemblies: the handler still runs once.
    TalvoEngine::UnhandledExceptionHandler::RegisterUECatcher();
    TalvoEngine::UnhandledExceptionHandler::RegisterUECatcher();
    auto* inner = aot::New<System::InvalidOperationException>(System::String::New("inner"));
    auto* outer = aot::New<System::Exception>(System::String::New("outer"), inner);
    // The result is true because a handler was registered to take the exception.
    EXPECT_TRUE(aot::ReportUnhandledException(outer, true));
    ASSERT_EQ(EngineLog().size(), 2u);
    // The outer line already carries the inner exception after the arrow, and the inner one then
    // gets a line of its own.
    EXPECT_EQ(EngineLog()[0], "0|Unhandled Exception: System.Exception: outer ---> System.InvalidOperationException: inner|null");
    EXPECT_EQ(EngineLog()[1], "0|Inner Exception: System.InvalidOperationException: inner|null");
    // Two registrations must not make two calls, or each failure would be reported twice.
    EXPECT_EQ(NativeUnhandledStub::Calls(), 1);

    // Something that is not an exception is not printed; the engine still hears of it.
    EngineLog().clear();
    // The event's arguments hold a string where an exception is expected. The handler has to cope
    // with that, because the field accepts an arbitrary object.
    auto* notAnException = aot::New<System::UnhandledExceptionEventArgs>(System::String::New("odd"), false);
    TalvoEngine::UnhandledExceptionHandler::HandleUnhandledException(nullptr, notAnException);
    EXPECT_TRUE(EngineLog().empty());
    EXPECT_EQ(NativeUnhandledStub::Calls(), 2);
    // Removal works with a newly made delegate because delegates compare by target and method, not
    // by identity.
    System::AppDomain::get_CurrentDomain()->remove_UnhandledException(
        aot::BindStaticDelegate<System::UnhandledExceptionEventHandler, &TalvoEngine::UnhandledExceptionHandler::HandleUnhandledException>());
    // With the handler gone nobody takes the exception, so the report returns false.
    EXPECT_FALSE(aot::ReportUnhandledException(outer, false));
}

TEST(ManagedCrashReport, ReportsAreReadOnceSortedByTimeAndRemovedWhenThePlatformDidIt)
{
    TalvoEngine::CrashReport::s_Reports = nullptr; // as before the first read
    // The ids are handed over out of time order, so a sorted result cannot come about by accident.
    GetReportsStub::Set([] {
        auto* ids = aot::Array<System::String*>::New(3);
        ids->Items()[0] = System::String::New("late");
        ids->Items()[1] = System::String::New("early");
        ids->Items()[2] = System::String::New("middle");
        return ids;
    });
    GetReportDataStub::Set([](System::String* id, double* seconds, System::String** text) {
        std::string name = aot::StringToUTF8(id);
        *seconds = name == "late" ? 300.5 : name == "early" ? 100.0 : 200.0;
        *text = System::String::New(("report " + name).c_str());
    });
    // A return of 0 says that the platform did not remove the report. Only the id "kept" gets that
    // answer.
    RemoveReportStub::Set([](System::String* id) { return id->EqualsUTF8("kept") ? 0 : 1; });

    aot::Array<TalvoEngine::CrashReport*>* reports = TalvoEngine::CrashReport::get_reports();
    ASSERT_EQ(reports->Length(), 3);
    EXPECT_EQ(aot::StringToUTF8(reports->Items()[0]->get_text()), "report early");
    EXPECT_EQ(aot::StringToUTF8(reports->Items()[1]->get_text()), "report middle");
    EXPECT_EQ(aot::StringToUTF8(reports->Items()[2]->get_text()), "report late");
    // 300.5 seconds after the start of 1970 are 300.5 times 10,000,000 ticks, or 3,005,000,000, so
    // the fraction is kept.
    EXPECT_EQ(reports->Items()[2]->get_time().get_Ticks() - System::DateTime(1970, 1, 1).get_Ticks(), 3005000000);
    EXPECT_EQ(TalvoEngine::CrashReport::get_reports()->Length(), 3);
    // Reading the reports again asks the platform nothing more: one call for the ids and one for
    // the data of each of the three.
    EXPECT_EQ(GetReportsStub::Calls(), 1);
    EXPECT_EQ(GetReportDataStub::Calls(), 3);
    EXPECT_NE(TalvoEngine::CrashReport::get_reports(), TalvoEngine::CrashReport::get_reports()) << "a copy each time";

    // The local array is a copy, so removing a report shortens the shared list while the entries
    // here stay in place.
    reports->Items()[1]->Remove();
    EXPECT_EQ(TalvoEngine::CrashReport::get_reports()->Length(), 2);
    // Changing the id makes the handler refuse, and the report has to stay in the list. Both
    // attempts still reach the platform.
    reports->Items()[0]->m_Id = System::String::New("kept");
    reports->Items()[0]->Remove();
    EXPECT_EQ(TalvoEngine::CrashReport::get_reports()->Length(), 2);
    EXPECT_EQ(RemoveReportStub::Calls(), 2);
}

TEST(StackTraceUtility, ExceptionTextsNameTheInnermostAndRethrowTheOuterOnes)
{
    auto* innermost = ExceptionWithTrace(aot::New<System::InvalidOperationException>(System::String::New("innermost")), "C:Three ()");
    // A message of two blanks counts as no message, so its rethrow line ends after the class name.
    auto* middle = ExceptionWithTrace(aot::New<System::ArgumentException>(System::String::New("  ")), "B:Two ()");
    middle->m_InnerException = innermost;
    auto* outer = ExceptionWithTrace(aot::New<System::Exception>(System::String::New("outer"), middle), "A:One ()");

    System::String* message = nullptr;
    System::String* stackTrace = nullptr;
    // The exception is passed as itself, while the two output strings are passed by the address of
    // the variables that receive them.
    void* arguments[] = {outer, &message, &stackTrace};
    InvokeUtility("ExtractStringFromExceptionInternal", arguments);
    // The message comes from the innermost exception alone, and its class is named without the
    // namespace.
    EXPECT_EQ(aot::StringToUTF8(message), "InvalidOperationException: innermost");
    // The message of blanks is left out; the call's own frame is not part of the trace.
    EXPECT_EQ(aot::StringToUTF8(stackTrace), "C:Three ()\nRethrow as ArgumentException\nB:Two ()\nRethrow as Exception: outer\nA:One ()\n");

    // Without a trace of its own and inside a script's frame.
    aot::FrameScope frame(aot::ClassFindMethod(BehaviourTests::EventTarget::StaticClass(), "OnNothing", 0, 0));
    // This exception was never thrown and has no trace. The text opens with an empty line in its
    // place, and the frames active at the call follow.
    void* plain[] = {aot::New<System::Exception>(System::String::New("plain")), &message, &stackTrace};
    InvokeUtility("ExtractStringFromExceptionInternal", plain);
    EXPECT_EQ(aot::StringToUTF8(message), "Exception: plain");
    EXPECT_EQ(aot::StringToUTF8(stackTrace), "\nBehaviourTests.EventTarget:OnNothing()\n");

    // Null and an object that is not an exception are refused in the same way, with an
    // ArgumentException.
    for (System::Object* bad : {static_cast<System::Object*>(nullptr), static_cast<System::Object*>(System::String::New("not one"))})
    {
        void* refused[] = {bad, &message, &stackTrace};
        // Given somewhere to put it, MethodInvoke hands the exception back through this variable,
        // so the test can look at its class.
        System::Exception* failure = nullptr;
        aot::MethodInvoke(aot::ClassFindMethod(TalvoEngine::StackTraceUtility::StaticClass(), "ExtractStringFromExceptionInternal", 3, 0), nullptr, refused,
                          &failure);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->GetClass()->fullName, "System.ArgumentException");
    }
}

TEST(StackTraceUtility, FormattedFramesShowParametersAndFilesUnderTheProjectFolder)
{
    // The frames pushed below carry just names. The registered metadata supplies the parameter
    // types shown in the result, such as Int32 for OnInt.
    BehaviourTests::RegisterBehaviourTestImage();
    ProjectFolder folder("/project/");
    aot::FrameScope outer(aot::ClassFindMethod(BehaviourTests::EventTarget::StaticClass(), "OnPair", 2, 0));
    // Frames are pushed from the outermost inwards and listed the other way round. This path lies
    // under the project folder and is shortened to Scripts/Target.cs, while the one under
    // /elsewhere stays whole.
    aot::PushFrame("BehaviourTests.EventTarget:OnInt", "/project/Scripts/Target.cs", 12);
    aot::PushFrame("TalvoEngine.Debug:Log", "/engine/Debug.cs", 40);
    aot::PushFrame("BehaviourTests.EventTarget:OnFloat", "/elsewhere/Other.cs", 7);
    // No class of this name is known, so the frame is left out of the text.
    aot::PushFrame("Nowhere.Known:Method");
    System::Object* trace = InvokeUtility("ExtractStackTrace", nullptr);
    // Four pops match the four pushes. The outermost frame belongs to the scope object, which
    // removes it by itself.
    aot::PopFrame();
    aot::PopFrame();
    aot::PopFrame();
    aot::PopFrame();
    EXPECT_EQ(aot::StringToUTF8(static_cast<System::String*>(trace)),
              "BehaviourTests.EventTarget:OnFloat(Single) (at /elsewhere/Other.cs:7)\n"
              "TalvoEngine.Debug:Log(Object)\n\n"
              "BehaviourTests.EventTarget:OnInt(Int32) (at Scripts/Target.cs:12)\n"
              "BehaviourTests.EventTarget:OnPair(String, String)\n");
}

TEST(StackTraceUtility, PostprocessingDropsInternalLinesAndFoldsEngineFrames)
{
    // The folder has to equal the start of the path in the location case below, or that path would
    // not be shortened.
    ProjectFolder folder("TARNIXTOBEIMPLEMENTED/");
    struct Case
    {
        const char* input;
        // When set, engine frames are folded and the engine's location lines dropped. Lines of the
        // trace utility itself and of reflection go in both modes.
        bool strip;
        const char* expected;
    };
    // In the last case ":line" turns into " (at " and a bracket closes the line. The blank before
    // 42 stays, which leaves two blanks in "(at  42)".
    const Case cases[] = {
        {"", true, ""},
        {"  Game.Mover:Update ()  \n\n\t\n", true, "Game.Mover:Update\n"},
        // Runs of engine frames show as their last one, without its location.
        {"TalvoEngine.DebugLogHandler:LogFormat(LogType, Object, String, Object[])\nTalvoEngine.Logger:Log(LogType, Object)\n"
         "TalvoEngine.Debug:Log(Object) (at Debug.cs:3)\nGame.Mover:Update() (at Mover.cs:9)\n",
         true, "TalvoEngine.Debug:Log(Object)\nGame.Mover:Update() (at Mover.cs:9)\n"},
        {"TalvoEngine.Logger:Log(LogType, Object)\nTalvoEngine.Debug:Log(Object) (at Debug.cs:3)\n", false,
         "TalvoEngine.Logger:Log(LogType, Object)\nTalvoEngine.Debug:Log(Object) (at Debug.cs:3)\n"},
        // The last line stays as it is.
        {"System.Collections.ArrayList:Add(Object) (at List.cs:1)", true, "System.Collections.ArrayList:Add(Object) (at List.cs:1)\n"},
        // Nothing below the coroutine stepper when stripping.
        {"Game.Fade:MoveNext()\nTalvoEngine.SetupCoroutine:InvokeMoveNext(IEnumerator, IntPtr)\nEngine:Below()\n", true, "Game.Fade:MoveNext()\n"},
        {"TalvoEngine.StackTraceUtility:ExtractStackTrace()\nGame.A:B()\n", false, "Game.A:B()\n"},
        {"System.Runtime.CompilerServices.Iterator:MoveNext ()\nSystem.Reflection.X:Y()\nGame.A:B()\n", false, "Game.A:B()\n"},
        // The engine's location line, the frame prefix, bracketed notes, the folder and backslashes.
        {"Game.A:B()\n[Runtime/Core/Log.cpp line 12]\n", true, "Game.A:B()\n"},
        {"Game.A:B()\n[Runtime/Core/Log.cpp line 12]\n", false, "Game.A:B()\n[Runtime/Core/Log.cpp line 12]\n"},
        {"at Game.A:B() [0x0012] (at TARNIXTOBEIMPLEMENTED/Scripts\\A.cs:4)", true, "Game.A:B() (at Scripts/A.cs:4)\n"},
        {"Game.A:B() in C:\\src\\A.cs:line 42", true, "Game.A:B() in C:/src/A.cs (at  42)\n"},
    };
    for (const Case& c : cases)
    {
        System::String* result = TalvoEngine::StackTraceUtility::PostprocessStacktrace(System::String::New(c.input), c.strip);
        EXPECT_EQ(aot::StringToUTF8(result), c.expected) << c.input;
    }
    // A null trace gives an empty string, so callers can use the result without a check.
    EXPECT_EQ(TalvoEngine::StackTraceUtility::PostprocessStacktrace(nullptr, true)->Length(), 0);
    EXPECT_TRUE(TalvoEngine::StackTraceUtility::IsSystemStacktraceType(System::String::New("System.String:Concat")));
    // The name has to begin with the system namespace. Having "System" further along does not make
    // a frame internal.
    EXPECT_FALSE(TalvoEngine::StackTraceUtility::IsSystemStacktraceType(System::String::New("Game.System:Run")));
}

// The traces the engine hands over are text from anywhere (log messages, exception
// texts): mangled ones come out line by line, never longer than the line ends and
// location brackets they may gain.
TEST(StackTraceUtility, MangledTracesArePostprocessedWithinBounds)
{
    ProjectFolder folder("TARNIXTOBEIMPLEMENTED/");
    // Each line of the seed meets a different rule: prefix and folder, engine frame, system frame,
    // location line, ":line" and the coroutine stepper. Small edits then land near the places
    // where the rules look.
    const std::string seed = "at Game.A:B() [0x0012] (at TARNIXTOBEIMPLEMENTED/Scripts\\A.cs:4)\nTalvoEngine.Debug:Log(Object)\n"
                             "System.String:Concat()\n[Runtime/Core/Log.cpp line 12]\nGame.A:B() in C:\\A.cs:line 42\n"
                             "TalvoEngine.SetupCoroutine:InvokeMoveNext(IEnumerator, IntPtr)\n";
    // Characters are inserted one byte at a time, so the multi-byte sequences at the end can also
    // arrive broken.
    const char alphabet[] = "\n\r\t []():\\.atlineSystem.TalvoEngine.\xC3\xA9\xE2\x80\xA8";
    // The fixed seed makes the rounds repeatable, so a failing text can be produced again.
    ManagedTests::TestRandom next(0x9E3779B9u);
    for (int round = 0; round < 400; ++round)
    {
        std::string text = seed;
        for (uint32_t edits = next(12); edits > 0; --edits)
        {
            // The extra 1 allows a position just behind the last character, where an insertion
            // appends. Erasing needs a character to start from, hence the check below.
            size_t at = next(static_cast<uint32_t>(text.size()) + 1);
            // The size is reduced by 1 to leave out the terminating zero, which would cut the text
            // short when it is passed on as a C string.
            if (next(2) == 0)
                text.insert(at, 1, alphabet[next(sizeof(alphabet) - 1)]);
            else if (at < text.size())
                text.erase(at, 1 + next(8));
        }
        System::String* input = System::String::New(text.c_str());
        // One more than the number of line ends, to count the last line, which may have none.
        const int32_t lines = 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
        for (bool strip : {true, false})
        {
            System::String* result = nullptr;
            EXPECT_EQ(RaisedClass([&] { result = TalvoEngine::StackTraceUtility::PostprocessStacktrace(input, strip); }), "nothing") << text;
            ASSERT_NE(result, nullptr);
            EXPECT_LE(result->Length(), input->Length() + 2 * lines) << text;
        }
    }
}

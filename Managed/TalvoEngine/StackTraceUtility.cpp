/*
 * Turns stack frames and exceptions into the text shown with a log message, and cleans up such
 * text afterwards. ExtractFormattedStackTrace writes one line per frame; ExtractStackTrace and
 * ExtractStringFromExceptionInternal both build on it, the latter putting the exceptions' own
 * traces in front. PostprocessStacktrace works on finished text alone and recognises frames by
 * their spelling, so the separators and prefixes below are a format shared by the writer and the
 * reader. The only state is the project folder, which has to be set before paths can be shortened.
 * Work is done in UTF-16 strings and converted to managed strings at the end.
 */
#include "Managed/TalvoEngine/StackTraceUtility.h"

#include <string>
#include <vector>

namespace TalvoEngine
{
namespace
{
// The texts of formatted frames.
constexpr char16_t kNamespaceSeparator[] = u".";
// Used both between class and method and between file and line. The frame prefixes further down
// end in this colon, so changing it here means changing them too.
constexpr char16_t kMemberSeparator[] = u":";
constexpr char16_t kParametersOpen[] = u"(";
constexpr char16_t kParameterSeparator[] = u", ";
constexpr char16_t kParametersClose[] = u")";
// PostprocessStacktrace searches for this same text to cut a location off, so the writing and the
// cutting stay in step.
constexpr char16_t kLocationOpen[] = u" (at ";
constexpr char16_t kLocationClose[] = u")";
constexpr char16_t kRethrowPrefix[] = u"Rethrow as ";

// Frames of the logging classes themselves get no location: it would point into the
// engine rather than at the script that logged.
struct ClassName
{
    const char* nameSpace;
    const char* name;
};
// Matched on namespace and name together, so a game's own class called Debug in another namespace
// keeps its locations.
constexpr ClassName kFramesWithoutLocation[] = {
    {"TalvoEngine", "Debug"},
    {"TalvoEngine", "Logger"},
    {"TalvoEngine", "DebugLogHandler"},
    {"TalvoEngine.Assertions", "Assert"},
};

// Post-processing.
constexpr char16_t kUtilityFramePrefix[] = u"TalvoEngine.StackTraceUtility:"; // never shown
constexpr char16_t kEngineEntryPrefix[] = u"TalvoEngine.SetupCoroutine:InvokeMoveNext"; // what lies below is the engine's
// The closing dot or colon is part of the match: "TalvoEngine.Debug:" does not cover
// "TalvoEngine.DebugLogHandler:", which is why that class has its own entry, and "System." does
// not catch a class called Systems.
constexpr const char16_t* kSystemFramePrefixes[] = {
    u"System.",
    u"TalvoEngine.Debug:",
    u"TalvoEngine.Logger:",
    u"TalvoEngine.DebugLogHandler:",
    u"TalvoEngine.UnhandledExceptionHandler:",
    u"TalvoEngine.SetupCoroutine:",
};
// Looked for anywhere in a line, not just at its start, and dropped whether or not stripping is
// asked for.
constexpr const char16_t* kPlumbingTexts[] = {u"System.Runtime.CompilerServices.", u"System.Reflection.", u"System.Delegate:"};
constexpr char16_t kEngineLocationOpen[] = u"["; // the engine's "[file line N]" line
constexpr char16_t kEngineLocationClose[] = u"]";
constexpr char16_t kAnnotationOpen[] = u" [";
constexpr char16_t kFramePrefix[] = u"at ";
constexpr char16_t kEmptyParameters[] = u" ()";
constexpr char16_t kLineMarker[] = u":line";
constexpr size_t kLineMarkerLength = 5;

// Null becomes the empty text, so an unset project folder or a missing message needs no separate
// test in the callers.
std::u16string TextOf(const System::String* string)
{
    return string != nullptr ? std::u16string(string->Chars(), static_cast<size_t>(string->Length())) : std::u16string();
}

System::String* StringOf(const std::u16string& text)
{
    return System::String::NewUTF16(text.data(), static_cast<int32_t>(text.size()));
}

// UTF-16 never needs more units than UTF-8 needs bytes: one to three bytes give one unit, four
// bytes give two. A buffer of the byte count is therefore enough, and the extra unit keeps it
// non-empty for an empty text.
void AppendUTF8(std::u16string& out, const std::string& text)
{
    std::vector<char16_t> units(text.size() + 1);
    out.append(units.data(), static_cast<size_t>(aot::UTF8ToUTF16(text.data(), text.size(), units.data())));
}

bool StartsWith(const std::u16string& text, std::u16string_view prefix)
{
    // compare clamps the range to the text's length, so a text shorter than the prefix simply
    // compares unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::u16string& text, std::u16string_view suffix)
{
    // The length test has to come first, because the unsigned subtraction would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsWhiteSpace(char16_t c)
{
    // A fixed set: ASCII blanks, the no-break space and the Unicode line and paragraph separators.
    // Other Unicode spaces count as text.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0x00A0 || c == 0x2028 || c == 0x2029;
}

std::u16string Trimmed(const std::u16string& text)
{
    size_t first = 0;
    while (first < text.size() && IsWhiteSpace(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && IsWhiteSpace(text[last - 1]))
        --last;
    // For a text of blanks alone, first has reached the end and last equals it, so this is an
    // empty substring at a valid position.
    return text.substr(first, last - first);
}

void RemoveAll(std::u16string& text, std::u16string_view part)
{
    // An empty part would be found at every position and erase nothing, so the loop below would
    // never end. This happens in practice when no project folder is set.
    if (part.empty())
        return;
    // The search resumes where the text was cut, not from the start, so a match formed across the
    // cut stays: removing "ab" from "aabb" leaves "ab".
    for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// Shared by PostprocessStacktrace and IsSystemStacktraceType, so both agree on what counts as an
// engine or class-library frame.
bool IsSystemFrame(const std::u16string& line)
{
    for (const char16_t* prefix : kSystemFramePrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

bool HasLocationlessFrames(const aot::Class* klass)
{
    for (const ClassName& excluded : kFramesWithoutLocation)
        if (klass->name == excluded.name && klass->nameSpace == excluded.nameSpace)
            return true;
    return false;
}
} // namespace

System::String* StackTraceUtility::s_ProjectFolder = nullptr;

// The folder is kept as given, without adding a separator. With "/Work/Game/", the file
// "/Work/Game/Assets/A.cs" becomes "Assets/A.cs"; without the final slash it would become
// "/Assets/A.cs".
void StackTraceUtility::SetProjectFolder(System::String* folder)
{
    s_ProjectFolder = folder;
}

System::String* StackTraceUtility::ExtractStackTrace()
{
    // The arguments skip one frame, this method's own, and ask for file names and line numbers,
    // without which no frame would get a location.
    return ExtractFormattedStackTrace(aot::New<System::Diagnostics::StackTrace>(1, true));
}

System::String* StackTraceUtility::ExtractFormattedStackTrace(System::Diagnostics::StackTrace* stackTrace)
{
    std::u16string text;
    text.reserve(255);
    const std::u16string projectFolder = TextOf(s_ProjectFolder);
    for (int32_t i = 0; i < aot::Checked(stackTrace)->get_FrameCount(); ++i)
    {
        System::Diagnostics::StackFrame* frame = stackTrace->GetFrame(i);
        const aot::Method* method = frame->GetMethod();
        // A frame whose method or class is unknown leaves no line at all, so the text can have
        // fewer lines than the trace has frames.
        if (method == nullptr || method->klass == nullptr)
            continue;
        const aot::Class* type = method->klass;
        if (!type->nameSpace.empty())
        {
            AppendUTF8(text, type->nameSpace);
            text += kNamespaceSeparator;
        }
        AppendUTF8(text, type->name);
        text += kMemberSeparator;
        AppendUTF8(text, method->name);
        text += kParametersOpen;
        for (size_t p = 0; p < method->parameters.size(); ++p)
        {
            if (p != 0)
                text += kParameterSeparator;
            const aot::Type* parameter = method->parameters[p];
            // Parameters show the bare class name without its namespace, "?" when the type is
            // unknown, and a trailing "&" when passed by reference, as in "Parse(String, Int32&)".
            AppendUTF8(text, parameter != nullptr && parameter->klass != nullptr ? parameter->klass->name : std::string("?"));
            if (parameter != nullptr && parameter->byRef)
                text += u'&';
        }
        text += kParametersClose;
        System::String* fileName = frame->GetFileName();
        if (fileName != nullptr && fileName->Length() > 0)
        {
            if (HasLocationlessFrames(type))
                text += u'\n';
            else
            {
                std::u16string file = TextOf(fileName);
                // Only a leading match is cut here, and case and separators must agree with the
                // folder exactly. PostprocessStacktrace removes the folder wherever it occurs in a
                // line.
                if (!projectFolder.empty() && StartsWith(file, projectFolder))
                    file.erase(0, projectFolder.size());
                text += kLocationOpen;
                text += file;
                text += kMemberSeparator;
                AppendUTF8(text, std::to_string(frame->GetFileLineNumber()));
                text += kLocationClose;
            }
        }
        text += u'\n';
    }
    return StringOf(text);
}

void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exceptionObject, System::String*& message, System::String*& stackTrace)
{
    if (exceptionObject == nullptr)
        aot::Raise(aot::New<System::ArgumentException>(AOT_STRING("ExtractStringFromExceptionInternal called with null exception")));
    auto* exception = aot::As<System::Exception*>(exceptionObject);
    if (exception == nullptr)
        aot::Raise(aot::New<System::ArgumentException>(AOT_STRING("ExtractStringFromExceptionInternal called with an object that is not an exception")));

    std::u16string text;
    // Only a guess at the size, to save reallocations; the text may grow beyond it.
    text.reserve(exception->get_StackTrace() != nullptr ? 2 * static_cast<size_t>(exception->get_StackTrace()->Length()) : 512);
    std::u16string messageText;
    std::u16string trace;
    for (System::Exception* current = exception; current != nullptr; current = current->get_InnerException())
    {
        std::u16string own = TextOf(current->get_StackTrace());
        trace = trace.empty() ? own : own + u'\n' + trace;
        std::u16string name = TextOf(current->GetType()->get_Name());
        std::u16string currentMessage = TextOf(current->get_Message());
        // A message that is empty or blank adds nothing, so the name stands without a dangling
        // colon.
        if (!Trimmed(currentMessage).empty())
            name += u": " + currentMessage;
        // Overwritten on each pass, so the innermost exception's text is what remains after the
        // loop.
        messageText = name;
        // The rethrow line goes in front of this exception's own trace, and the next pass then
        // puts the inner trace before both. The innermost exception has nothing to rethrow and
        // gets no such line.
        if (current->get_InnerException() != nullptr)
            trace = kRethrowPrefix + name + u'\n' + trace;
    }
    text += trace;
    text += u'\n';
    // An exception's trace covers the frames between throw and catch; the current call stack, less
    // this method, is added to show how that point was reached.
    text += TextOf(ExtractFormattedStackTrace(aot::New<System::Diagnostics::StackTrace>(1, true)));
    message = StringOf(messageText);
    stackTrace = StringOf(text);
}

bool StackTraceUtility::IsSystemStacktraceType(System::Object* name)
{
    return IsSystemFrame(TextOf(aot::Checked(aot::CastClass<System::String*>(name))));
}

System::String* StackTraceUtility::PostprocessStacktrace(System::String* oldString, bool stripEngineInternalInformation)
{
    if (oldString == nullptr)
        return System::String::Empty();
    const std::u16string input = TextOf(oldString);
    std::vector<std::u16string> lines;
    // Splits at line feeds and trims each piece, which also removes a carriage return before the
    // feed. A final line feed yields one last empty line, and an empty input yields a single empty
    // line; both are dropped below.
    for (size_t start = 0;;)
    {
        size_t end = input.find(u'\n', start);
        lines.push_back(Trimmed(input.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start)));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    const std::u16string projectFolder = TextOf(s_ProjectFolder);

    std::u16string text;
    text.reserve(input.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::u16string line = lines[i];
        if (line.empty() || line[0] == u'\n' || StartsWith(line, kUtilityFramePrefix))
            continue;
        if (stripEngineInternalInformation)
        {
            // Must be tested before the folding below: this text also starts with the
            // "TalvoEngine.SetupCoroutine:" prefix, so it would otherwise be treated as an
            // ordinary system frame instead of ending the output.
            if (StartsWith(line, kEngineEntryPrefix))
                break;
            // The next line decides whether a run goes on. Given "System.A:X()",
            // "TalvoEngine.Debug:Log(Object)", "Game.Foo:Bar()", the first is dropped, the second
            // is kept as the end of the run and the third is untouched. The very last line has no
            // successor and passes unchanged.
            if (i + 1 < lines.size() && IsSystemFrame(line))
            {
                // A run of engine and class-library frames shows as its last one, without
                // the location inside the engine.
                if (IsSystemFrame(lines[i + 1]))
                    continue;
                size_t location = line.find(kLocationOpen);
                if (location != std::u16string::npos)
                    line.erase(location);
            }
        }
        bool plumbing = false;
        for (const char16_t* part : kPlumbingTexts)
            plumbing = plumbing || line.find(part) != std::u16string::npos;
        if (plumbing)
            continue;
        if (stripEngineInternalInformation && StartsWith(line, kEngineLocationOpen) && EndsWith(line, kEngineLocationClose))
            continue;
        // The count is the length of the prefix "at ". The trim above has already removed any
        // indentation, so the prefix is found at position 0.
        if (StartsWith(line, kFramePrefix))
            line.erase(0, 3);
        // Cuts one bracketed note with the blank before it: "A.B () [0x0001f] in x.cs" becomes
        // "A.B () in x.cs", and the next step takes out " ()" as well. Without a closing bracket
        // the line stays as it is.
        size_t open = line.find(kAnnotationOpen);
        if (open != std::u16string::npos)
        {
            size_t close = line.find(kEngineLocationClose, open);
            if (close != std::u16string::npos)
                line.erase(open, close - open + 1);
        }
        RemoveAll(line, kEmptyParameters);
        // Comes before the backslashes are turned, so the folder is compared in the spelling it
        // was set with.
        RemoveAll(line, projectFolder);
        for (char16_t& c : line)
            if (c == u'\\')
                c = u'/';
        size_t marker = line.rfind(kLineMarker);
        if (marker != std::u16string::npos)
        {
            line.erase(marker, kLineMarkerLength);
            line.insert(marker, kLocationOpen);
            line += kLocationClose;
        }
        text += line;
        text += u'\n';
    }
    return StringOf(text);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::StackTraceUtility, "TalvoEngine", "StackTraceUtility")
{
    d.Flags(aot::kTypeAttrSealed);
    // The runtime knows the field as "projectFolder", not by its C++ name, so a lookup has to use
    // that spelling.
    d.template AddStaticField("projectFolder", &Self::s_ProjectFolder).Flags(aot::kFieldPrivate);
    // The engine finds these methods by name, so renaming one in C++ changes the name it is
    // registered under.
    AOT_METHOD(SetProjectFolder);
    AOT_METHOD(ExtractStackTrace);
    AOT_METHOD(ExtractStringFromExceptionInternal);
    AOT_METHOD(PostprocessStacktrace);
    AOT_METHOD(ExtractFormattedStackTrace);
    AOT_METHOD(IsSystemStacktraceType);
}

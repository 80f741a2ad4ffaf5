/*
 * Passes downloads on to the engine through internal calls bound by name, and adds header parsing
 * and text decoding on the managed side. InitWWW, run by the constructors, starts the download and
 * DestroyWWW ends it, from either Dispose or the finaliser. Callers wait for get_isDone before
 * asking for headers or text, which otherwise raise a TalvoException. get_text takes the body
 * bytes and decodes them with the encoding that GetTextEncoder finds in the parsed headers.
 */
#include "Managed/TalvoEngine/WWW.h"

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/TalvoException.h"

namespace TalvoEngine
{
void WWW::InitWWW(System::String* url, aot::Array<uint8_t>* postData, aot::Array<System::String*>* headers)
{
    // The function type is spelled out by hand and must agree with the native function, as the
    // compiler cannot check a call bound by name.
    AOT_ICALL(void (*)(WWW*, System::String*, aot::Array<uint8_t>*, aot::Array<System::String*>*), WWWCalls::InitWWW)(
        this, url, postData, headers);
}

// Dispose passes true to cancel; the finaliser passes false.
void WWW::DestroyWWW(bool cancel)
{
    AOT_ICALL(void (*)(WWW*, icall::Bool), WWWCalls::DestroyWWW)(this, icall::ToNative(cancel));
}

void WWW::Dispose()
{
    DestroyWWW(true);
}

bool WWW::get_isDone()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(WWW*), WWWCalls::get_isDone)(this));
}

System::String* WWW::get_error()
{
    return AOT_ICALL(System::String* (*)(WWW*), WWWCalls::get_error)(this);
}

System::String* WWW::get_responseHeadersString()
{
    return AOT_ICALL(System::String* (*)(WWW*), WWWCalls::get_responseHeadersString)(this);
}

aot::Array<uint8_t>* WWW::get_bytes()
{
    return AOT_ICALL(aot::Array<uint8_t>* (*)(WWW*), WWWCalls::get_bytes)(this);
}

namespace
{
using WWWHeaderTable = System::Collections::Generic::Dictionary<System::String*, System::String*>;

// Header lines longer than this are not headers anyone sends: they are skipped.
constexpr int32_t kMaxHeaderLineUnits = 8192;
// A charset name longer than this, or with control characters, is not looked up.
constexpr int32_t kMaxCharsetUnits = 64;

bool IsSpaceUnit(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' || unit == u'\f';
}

// Copies the units from start up to but not including end. Callers keep 0 <= start <= end <=
// length; equal bounds give an empty string.
System::String* Slice(System::String* text, int32_t start, int32_t end)
{
    return System::String::NewUTF16(text->Chars() + start, end - start);
}

// Works on a fresh copy, so the caller's string stays as it was. Only a to z change, independent
// of locale: Content-Type becomes CONTENT-TYPE.
System::String* UpperCased(System::String* text)
{
    System::String* upper = System::String::NewUTF16(text->Chars(), text->Length());
    for (int32_t i = 0; i < upper->Length(); ++i)
    {
        const char16_t unit = upper->Chars()[i];
        if (unit >= u'a' && unit <= u'z')
            upper->Chars()[i] = static_cast<char16_t>(unit - 32);
    }
    return upper;
}

[[noreturn]] void RaiseNotDone(const char* message)
{
    aot::Raise(aot::New<TalvoException>(System::String::New(message)));
}
} // namespace

// Splits the raw text at line feeds. "HTTP/1.1 200 OK" followed by "Content-Type: text/html" gives
// STATUS with the whole first line and CONTENT-TYPE with text/html. Null raises, and empty input
// gives an empty table.
WWWHeaderTable* WWW::ParseHTTPHeaderString(System::String* input)
{
    if (input == nullptr)
        aot::RaiseArgumentNull("input");
    // Header names are looked up in any case, as HTTP treats them; the stored keys stay
    // upper-cased.
    WWWHeaderTable* headers = WWWHeaderTable::NewWithComparer(System::StringComparer::get_OrdinalIgnoreCase());
    const int32_t length = input->Length();
    bool first = true;
    for (int32_t start = 0; start < length;)
    {
        int32_t end = start;
        while (end < length && input->Chars()[end] != u'\n')
            ++end;
        int32_t lineEnd = end;
        // Accepts both CR LF and bare LF endings; only one carriage return at the very end of the
        // line is dropped.
        if (lineEnd > start && input->Chars()[lineEnd - 1] == u'\r')
            --lineEnd;
        // Cleared before the length test, so an over-long first line still uses up the status
        // position and a later line cannot take it.
        const bool wasFirst = first;
        first = false;
        if (lineEnd - start <= kMaxHeaderLineUnits)
        {
            System::String* line = Slice(input, start, lineEnd);
            if (wasFirst && aot::IndexOfIgnoreCase(line, "HTTP/") == 0)
                headers->set_Item(AOT_STRING("STATUS"), line);
            else
            {
                // Looks for the first colon followed by a space, so "A: b: c" gives the name A and
                // the value "b: c". A line without that pair, such as the blank one ending the
                // headers, adds nothing.
                int32_t separator = -1;
                for (int32_t i = 0; i + 1 < line->Length(); ++i)
                    if (line->Chars()[i] == u':' && line->Chars()[i + 1] == u' ')
                    {
                        separator = i;
                        break;
                    }
                // A repeated name replaces the earlier value, so the last one wins.
                if (separator >= 0)
                    headers->set_Item(UpperCased(Slice(line, 0, separator)), Slice(line, separator + 2, line->Length()));
            }
        }
        // Steps over the line feed; after a last line without one, start is length + 1 and the
        // loop ends.
        start = end + 1;
    }
    return headers;
}

// Parses the header string again on each call, so keep the table when reading several headers.
WWWHeaderTable* WWW::get_responseHeaders()
{
    if (!get_isDone())
        RaiseNotDone("WWW is not finished downloading yet");
    return ParseHTTPHeaderString(get_responseHeadersString());
}

// Goes through get_responseHeaders and so raises while the download is unfinished. A missing
// content type or charset gives UTF-8 silently; a name that is refused or unknown also logs a
// message.
System::Text::Encoding* WWW::GetTextEncoder()
{
    System::String* contentType = nullptr;
    if (!get_responseHeaders()->TryGetValue(AOT_STRING("CONTENT-TYPE"), contentType) || contentType == nullptr)
        return System::Text::Encoding::get_UTF8();
    const int32_t charsetAt = aot::IndexOfIgnoreCase(contentType, "charset");
    if (charsetAt < 0)
        return System::Text::Encoding::get_UTF8();
    // 7 is the length of "charset". In "text/html; charset=utf-8" the word starts at 11, the
    // equals sign is at 18, and the name runs from 19 to 24. Scanning for the sign also allows
    // spaces before it.
    int32_t equals = charsetAt + 7;
    while (equals < contentType->Length() && contentType->Chars()[equals] != u'=')
        ++equals;
    if (equals >= contentType->Length())
        return System::Text::Encoding::get_UTF8();
    int32_t begin = equals + 1;
    int32_t end = contentType->Length();
    // The name ends at the next parameter; spaces and quotes around it are not part of it.
    for (int32_t i = begin; i < end; ++i)
        if (contentType->Chars()[i] == u';')
        {
            end = i;
            break;
        }
    auto isTrimmed = [](char16_t unit) { return IsSpaceUnit(unit) || unit == u'\'' || unit == u'"'; };
    // The begin < end test stops the trimming when nothing but spaces and quotes is left, which
    // yields an empty name.
    while (begin < end && isTrimmed(contentType->Chars()[begin]))
        ++begin;
    while (end > begin && isTrimmed(contentType->Chars()[end - 1]))
        --end;
    System::String* charset = Slice(contentType, begin, end);
    bool plausible = charset->Length() <= kMaxCharsetUnits;
    for (int32_t i = 0; plausible && i < charset->Length(); ++i)
        plausible = charset->Chars()[i] >= 0x20 && charset->Chars()[i] != 0x7F;
    if (plausible)
    {
        // An unknown name makes GetEncoding raise; catching it here lets the text still be
        // decoded, as UTF-8.
        try
        {
            return System::Text::Encoding::GetEncoding(charset);
        }
        catch (const aot::ManagedException&)
        {
        }
    }
    // The name is not repeated when it could carry anything a log should not hold.
    Debug::Log(plausible ? System::String::Concat(AOT_STRING("Unsupported encoding: "), charset)
                         : AOT_STRING("Unsupported encoding: the charset name is not a valid name"));
    return System::Text::Encoding::get_UTF8();
}

System::String* WWW::get_text()
{
    if (!get_isDone())
        RaiseNotDone("WWW is not ready downloading yet");
    // Without a body the result is null, not an empty string, and the headers are not parsed.
    aot::Array<uint8_t>* bytes = get_bytes();
    if (bytes == nullptr)
        return nullptr;
    return GetTextEncoder()->GetString(bytes);
}

Texture2D* WWW::GetTexture(bool markNonReadable)
{
    return AOT_ICALL(Texture2D* (*)(WWW*, icall::Bool), WWWCalls::GetTexture)(this, icall::ToNative(markNonReadable));
}

Texture2D* WWW::get_texture()
{
    return GetTexture(false);
}

Texture2D* WWW::get_textureNonReadable()
{
    return GetTexture(true);
}

void WWW::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { DestroyWWW(false); });
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::WWW, "TalvoEngine", "WWW")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSequentialLayout);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    // The three constructors are told apart by their parameter lists, which must match those
    // declared in the class.
    AOT_CONSTRUCTOR(System::String*);
    AOT_CONSTRUCTOR(System::String*, aot::Array<uint8_t>*);
    AOT_CONSTRUCTOR(System::String*, aot::Array<uint8_t>*, aot::Array<System::String*>*);
    AOT_METHOD(Dispose);
    AOT_METHOD(get_isDone);
    AOT_METHOD(get_error);
    AOT_METHOD(get_responseHeadersString);
    AOT_METHOD(get_bytes);
    AOT_METHOD(get_responseHeaders);
    AOT_METHOD(get_text);
    AOT_METHOD(GetTextEncoder);
    AOT_METHOD(ParseHTTPHeaderString);
    AOT_METHOD(get_texture);
    AOT_METHOD(get_textureNonReadable);
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
    AOT_METHOD(InitWWW).Flags(aot::kMethodPrivate);
    AOT_METHOD(DestroyWWW).Flags(aot::kMethodPrivate);
    AOT_METHOD(GetTexture).Flags(aot::kMethodPrivate);
}

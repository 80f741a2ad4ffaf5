/*
 * Implements the objects that URL loading passes around: byte buffers, header lists, requests,
 * responses and authentication challenges. The StaticClass functions describe the types to a
 * runtime class system under string names, and EnsureURLLoadingClassesRegistered runs them all in
 * one go. An HTTP response works out its expected length from its own headers while it is being
 * built. A challenge creates its own sender; the sender's methods turn a reply into a disposition
 * and hand it to Answer on the challenge they are given, which keeps the first reply and ignores
 * later ones.
 */
#include <mutex>

#include "Platform/URLLoading/URLLoading.h"

namespace uikit
{
const char* const kURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
const char* const kURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";

// ---- Data ----------------------------------------------------------------------------

Class& Data::StaticClass()
{
    // The function-local static makes Define run once, on the first call, even when threads race
    // to it. Passing the superclass's StaticClass() as an argument forces the parent to be defined
    // before the child.
    static Class& cls = Class::Define("NSData", &Object::StaticClass(), FactoryFor<Data>(),
                                      [](Class::Definition& d) { d.Method("length", &Data::Length); });
    return cls;
}

// Wraps the caller's bytes without copying them, so they must stay valid and unchanged until the
// object is gone or Append has taken its own copy.
Ref<Data> Data::NoCopy(const uint8_t* bytes, size_t length)
{
    Ref<Data> data = New<Data>();
    // With zero length the pointer is not stored, so an empty buffer never holds on to a null or
    // short-lived address.
    if (length > 0)
    {
        data->m_Borrowed = bytes;
        data->m_BorrowedLength = length;
    }
    return data;
}

// Adds bytes at the end, first turning a borrowed buffer into an owned one. With 4 borrowed bytes
// and 2 new ones, the 4 are copied into m_Owned, the borrowed fields are cleared, and m_Owned ends
// up holding 6. The caller's original memory is never written to.
void Data::Append(const uint8_t* bytes, size_t length)
{
    // A non-null m_Borrowed is what marks the borrowed state, so the copy has to happen before the
    // pointer is cleared.
    if (m_Borrowed != nullptr)
    {
        m_Owned.assign(m_Borrowed, m_Borrowed + m_BorrowedLength);
        m_Borrowed = nullptr;
        m_BorrowedLength = 0;
    }
    m_Owned.insert(m_Owned.end(), bytes, bytes + length);
}

// ---- Header fields -------------------------------------------------------------------

std::string* HTTPHeaderFields::FindValue(std::string_view name)
{
    // Linear scan that ignores ASCII case and returns the first match. The result points into
    // m_Entries, so it must not be kept across a call that adds or removes entries.
    for (auto& [existing, value] : m_Entries)
        if (foundation::EqualsIgnoringASCIICase(existing, name))
            return &value;
    return nullptr;
}

// Replaces the value but keeps the position and spelling of the existing name: after
// "content-type" is stored, setting "Content-Type" changes only the value.
void HTTPHeaderFields::Set(std::string_view name, std::string_view value)
{
    if (std::string* existing = FindValue(name))
        *existing = std::string(value);
    else
        m_Entries.emplace_back(std::string(name), std::string(value));
}

// Merges a repeated field into a single entry, joined by a comma and a space: "a" followed by "b"
// becomes "a, b".
void HTTPHeaderFields::Add(std::string_view name, std::string_view value)
{
    if (std::string* existing = FindValue(name))
        existing->append(", ").append(value);
    else
        m_Entries.emplace_back(std::string(name), std::string(value));
}

// Extends an existing value with no separator, unlike Add. If the name is absent the text is
// dropped and no entry is created.
void HTTPHeaderFields::Append(std::string_view name, std::string_view text)
{
    if (std::string* existing = FindValue(name))
        existing->append(text);
}

void HTTPHeaderFields::Remove(std::string_view name)
{
    // Erases every matching entry, whereas the lookups above stop at the first.
    std::erase_if(m_Entries, [&](const auto& entry) { return foundation::EqualsIgnoringASCIICase(entry.first, name); });
}

const std::string* HTTPHeaderFields::Find(std::string_view name) const
{
    // The const_cast lets both lookups share one loop. FindValue itself modifies nothing, and the
    // pointer is handed out as const again.
    return const_cast<HTTPHeaderFields*>(this)->FindValue(name);
}

// ---- Requests ------------------------------------------------------------------------

Class& URLRequest::StaticClass()
{
    static Class& cls = Class::Define("NSURLRequest", &Object::StaticClass(), FactoryFor<URLRequest>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("URL", &URLRequest::GetURL);
                                          d.Method("HTTPMethod", &URLRequest::HTTPMethod);
                                      });
    return cls;
}

Class& MutableURLRequest::StaticClass()
{
    static Class& cls =
        Class::Define("NSMutableURLRequest", &URLRequest::StaticClass(), FactoryFor<MutableURLRequest>(), nullptr);
    return cls;
}

// Carries the properties over one by one, so a field added to URLRequest is missing from copies
// until it is added here as well.
Ref<MutableURLRequest> URLRequest::MutableCopy() const
{
    Ref<MutableURLRequest> copy = New<MutableURLRequest>(m_URL);
    copy->SetHTTPMethod(m_Method);
    copy->m_Fields = m_Fields;
    copy->SetHTTPBody(m_Body);
    copy->SetTimeoutInterval(m_Timeout);
    return copy;
}

// ---- Responses -----------------------------------------------------------------------

Class& URLResponse::StaticClass()
{
    static Class& cls = Class::Define("NSURLResponse", &Object::StaticClass(), FactoryFor<URLResponse>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("URL", &URLResponse::GetURL);
                                          d.Method("expectedContentLength", &URLResponse::ExpectedContentLength);
                                      });
    return cls;
}

Class& HTTPURLResponse::StaticClass()
{
    static Class& cls =
        Class::Define("NSHTTPURLResponse", &URLResponse::StaticClass(), FactoryFor<HTTPURLResponse>(),
                      [](Class::Definition& d) { d.Method("statusCode", &HTTPURLResponse::StatusCode); });
    return cls;
}

namespace
{
// Decimal digits only, no overflow; -1 otherwise.
int64_t ParseContentLengthField(const std::string* text)
{
    // Eighteen digits is the longest run that always fits: 999999999999999999 is below the int64_t
    // maximum of about 9.22e18, while some 19-digit numbers are not. Leading zeros count towards
    // the limit.
    if (text == nullptr || text->empty() || text->size() > 18)
        return -1;
    int64_t value = 0;
    for (char c : *text)
    {
        // Signs, spaces and commas are refused too, so two lengths merged by
        // HTTPHeaderFields::Add, such as "5, 5", yield -1.
        if (c < '0' || c > '9')
            return -1;
        // For "42" the value goes 0, 4, then 4 * 10 + 2 = 42.
        value = value * 10 + (c - '0');
    }
    return value;
}
} // namespace

// The base class is initialized before the members, so Find reads headerFields while it is still
// intact; only afterwards is it moved into m_Fields. A missing or malformed Content-Length reaches
// the base as -1.
HTTPURLResponse::HTTPURLResponse(Ref<URL> url, int64_t statusCode, std::optional<std::string> httpVersion,
                                 HTTPHeaderFields headerFields)
    : URLResponse(std::move(url), ParseContentLengthField(headerFields.Find("Content-Length"))),
      m_StatusCode(statusCode), m_Version(std::move(httpVersion)), m_Fields(std::move(headerFields))
{
}

// Looks for an exact code first, then falls back to the phrase for its hundred: 404 gives "not
// found", while 418 is not in the table and gives "client error".
std::string HTTPURLResponse::LocalizedStringForStatusCode(int64_t statusCode)
{
    struct Phrase
    {
        int16_t code;
        const char* text;
    };
    static const Phrase kPhrases[] = {
        {100, "continue"},
        {101, "switching protocols"},
        {102, "processing"},
        {103, "early hints"},
        {200, "ok"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {207, "multi-status"},
        {208, "already reported"},
        {226, "im used"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "use proxy"},
        {307, "temporary redirect"},
        {308, "permanent redirect"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "not acceptable"},
        {407, "proxy authentication required"},
        {408, "request timeout"},
        {409, "conflict"},
        {410, "gone"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "content too large"},
        {414, "uri too long"},
        {415, "unsupported media type"},
        {416, "range not satisfiable"},
        {417, "expectation failed"},
        {421, "misdirected request"},
        {422, "unprocessable content"},
        {425, "too early"},
        {426, "upgrade required"},
        {428, "precondition required"},
        {429, "too many requests"},
        {431, "request header fields too large"},
        {451, "unavailable for legal reasons"},
        {500, "internal server error"},
        {501, "not implemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timeout"},
        {505, "http version not supported"},
        {506, "variant also negotiates"},
        {507, "insufficient storage"},
        {508, "loop detected"},
        {511, "network authentication required"},
    };
    // The comparison widens the 16-bit table code to 64 bits, so a huge statusCode is not
    // truncated into a false match.
    for (const Phrase& phrase : kPhrases)
        if (phrase.code == statusCode)
            return phrase.text;
    if (statusCode >= 100 && statusCode < 200)
        return "informational";
    if (statusCode >= 200 && statusCode < 300)
        return "success";
    if (statusCode >= 300 && statusCode < 400)
        return "redirection";
    if (statusCode >= 400 && statusCode < 500)
        return "client error";
    // Catches everything left over, including codes below 100 or above 599, not just unlisted 5xx
    // values.
    return "server error";
}

// ---- Authentication ------------------------------------------------------------------

Class& URLCredential::StaticClass()
{
    static Class& cls = Class::Define("NSURLCredential", &Object::StaticClass(), FactoryFor<URLCredential>(), nullptr);
    return cls;
}

Class& URLProtectionSpace::StaticClass()
{
    static Class& cls =
        Class::Define("NSURLProtectionSpace", &Object::StaticClass(), FactoryFor<URLProtectionSpace>(), nullptr);
    return cls;
}

Class& URLAuthenticationChallengeSender::StaticClass()
{
    // Each colon in a selector stands for one argument, so the two colons of
    // useCredential:forAuthenticationChallenge: match the two parameters of UseCredential.
    // Changing a method's parameters means changing its selector too.
    static Class& cls = Class::Define(
        "TalvoURLAuthenticationChallengeSender", &Object::StaticClass(), FactoryFor<URLAuthenticationChallengeSender>(),
        [](Class::Definition& d)
        {
            d.Adopts("NSURLAuthenticationChallengeSender");
            d.Method("useCredential:forAuthenticationChallenge:", &URLAuthenticationChallengeSender::UseCredential);
            d.Method("continueWithoutCredentialForAuthenticationChallenge:",
                     &URLAuthenticationChallengeSender::ContinueWithoutCredential);
            d.Method("cancelAuthenticationChallenge:", &URLAuthenticationChallengeSender::Cancel);
            d.Method("performDefaultHandlingForAuthenticationChallenge:",
                     &URLAuthenticationChallengeSender::PerformDefaultHandling);
            d.Method("rejectProtectionSpaceAndContinueWithChallenge:",
                     &URLAuthenticationChallengeSender::RejectProtectionSpaceAndContinue);
        });
    return cls;
}

// Passes the credential on as given, null included. Like the other replies below, it does nothing
// for a null challenge and uses no state of the sender itself.
void URLAuthenticationChallengeSender::UseCredential(URLCredential* credential, URLAuthenticationChallenge* challenge)
{
    if (challenge != nullptr)
        challenge->Answer(ChallengeDisposition::kUseCredential, credential);
}

void URLAuthenticationChallengeSender::ContinueWithoutCredential(URLAuthenticationChallenge* challenge)
{
    if (challenge != nullptr)
        challenge->Answer(ChallengeDisposition::kContinueWithoutCredential, nullptr);
}

void URLAuthenticationChallengeSender::Cancel(URLAuthenticationChallenge* challenge)
{
    if (challenge != nullptr)
        challenge->Answer(ChallengeDisposition::kCancel, nullptr);
}

void URLAuthenticationChallengeSender::PerformDefaultHandling(URLAuthenticationChallenge* challenge)
{
    if (challenge != nullptr)
        challenge->Answer(ChallengeDisposition::kPerformDefaultHandling, nullptr);
}

// Recorded under its own disposition, so whoever reads the answer can tell it apart from a cancel
// or from default handling.
void URLAuthenticationChallengeSender::RejectProtectionSpaceAndContinue(URLAuthenticationChallenge* challenge)
{
    if (challenge != nullptr)
        challenge->Answer(ChallengeDisposition::kRejectProtectionSpace, nullptr);
}

Class& URLAuthenticationChallenge::StaticClass()
{
    static Class& cls = Class::Define("NSURLAuthenticationChallenge", &Object::StaticClass(),
                                      FactoryFor<URLAuthenticationChallenge>(), nullptr);
    return cls;
}

// Every challenge gets a fresh sender, which is given no pointer back to it; the sender's methods
// receive the challenge as an argument instead.
URLAuthenticationChallenge::URLAuthenticationChallenge(Ref<URLProtectionSpace> space, int64_t previousFailureCount,
                                                       Ref<URLResponse> failureResponse)
    : m_Space(std::move(space)), m_PreviousFailureCount(previousFailureCount),
      m_FailureResponse(std::move(failureResponse)), m_Sender(New<URLAuthenticationChallengeSender>())
{
}

void URLAuthenticationChallenge::Answer(ChallengeDisposition disposition, URLCredential* credential)
{
    // The first answer wins. If UseCredential is followed by Cancel, the disposition stays
    // kUseCredential and the credential is kept.
    if (m_Disposition != ChallengeDisposition::kUnanswered)
        return;
    m_Disposition = disposition;
    m_Credential = credential;
}

// May be called repeatedly and from several threads: call_once runs the body a single time, and
// concurrent callers wait until it has finished.
void EnsureURLLoadingClassesRegistered()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       EnsureBuiltInClassesRegistered();
                       // The array exists only so that its initializers call each StaticClass, in
                       // the order listed. A class left out would stay undefined until something
                       // else called its StaticClass.
                       Class* const classes[] = {
                           &Data::StaticClass(),
                           &URLRequest::StaticClass(),
                           &MutableURLRequest::StaticClass(),
                           &URLResponse::StaticClass(),
                           &HTTPURLResponse::StaticClass(),
                           &URLCredential::StaticClass(),
                           &URLProtectionSpace::StaticClass(),
                           &URLAuthenticationChallengeSender::StaticClass(),
                           &URLAuthenticationChallenge::StaticClass(),
                           &URLConnection::StaticClass(),
                       };
                       (void)classes;
                   });
}
} // namespace uikit

/*
 * Turns a crash report struct into stored line-based text, reads such text back, and lays a report
 * out as a readable crash log. The three calls share no state; the struct carries everything
 * between them. Reading goes line by line: the first word picks the field, tab-separated parts
 * fill threads, frames and images, and a frame joins the thread line read last before it. The
 * result is built in a local report and handed over once the whole text has passed, so a refusal
 * leaves the caller's struct as it was. Symbols are demangled for the readable log, while the
 * stored text keeps them mangled.
 */
#include "Platform/CrashReporter/CrashReporter.h"

#include <cxxabi.h>

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

namespace crashreporter
{
namespace
{
// The first line of the stored form. The parser compares the whole line, so a change here makes it
// refuse files already stored.
const char kHeader[] = "TalvoCrashReport 1";

// Tabs separate parts and line feeds end lines in the stored form, so either one inside a text
// would shift or split what is read back. A carriage return goes too, as the parser strips one
// from a line's end.
std::string Clean(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// Without leading zeros: 0 gives "0x0" and 4096 gives "0x1000". ParseHex reads this form back.
std::string Hex(uint64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%" PRIx64, value);
    return buffer;
}

// The prefix is optional, so "0x1f" and "1f" both give 31. A lone "0x" is too short to lose its
// prefix and then fails at the 'x'.
bool ParseHex(const std::string& text, uint64_t& out)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        begin += 2;
    if (begin == end)
        return false;
    auto result = std::from_chars(begin, end, out, 16);
    // Both checks are needed: the error code catches a value beyond 64 bits, the end pointer
    // catches trailing characters, as in "12zz".
    return result.ec == std::errc() && result.ptr == end;
}

// Decimal digits alone pass: a sign, a space, an empty text or a value above 4294967295 is
// refused.
bool ParseUnsigned(const std::string& text, uint32_t& out)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    if (begin == end)
        return false;
    auto result = std::from_chars(begin, end, out, 10);
    return result.ec == std::errc() && result.ptr == end;
}

bool IsUuid(const std::string& text)
{
    if (text.size() != 32)
        return false;
    // isxdigit is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Empty parts are kept, so "a\t\tb" gives three parts and an empty text gives one. Callers may
// therefore read parts[0] without checking, and can compare the count with the exact number they
// expect.
std::vector<std::string> SplitTabs(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        size_t tab = text.find('\t', start);
        if (tab == std::string::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
}

bool Fail(std::string* error, const std::string& reason, size_t lineNumber)
{
    if (error != nullptr)
        *error = "line " + std::to_string(lineNumber) + ": " + reason;
    return false;
}

// A frame's symbol as a person reads it: a mangled C++ name ("_Z...", before " + offset")
// demangled; anything else, or a name the demangler refuses, as it is.
std::string ReadableSymbol(const std::string& symbol)
{
    constexpr size_t kMaxMangledBytes = 1024;
    // compare clamps its range to the string, so a symbol shorter than two characters simply
    // doesn't match.
    if (symbol.compare(0, 2, "_Z") != 0)
        return symbol;
    // "_Z3foov + 12" splits into the name "_Z3foov" and the tail " + 12", and comes out as "foo()
    // + 12". With no offset, plus is npos and substr takes the whole symbol.
    const size_t plus = symbol.find(" + ");
    const std::string name = symbol.substr(0, plus);
    if (name.size() > kMaxMangledBytes)
        return symbol;
    int status = 0;
    // The demangler allocates its result with malloc, so it is freed here on both paths; freeing
    // null does nothing.
    char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (readable == nullptr || status != 0)
    {
        std::free(readable);
        return symbol;
    }
    std::string out = readable;
    std::free(readable);
    if (plus != std::string::npos)
        out += symbol.substr(plus);
    return out;
}

// Labels are padded to one column; a longer label still gets one space.
std::string Pad(const std::string& text, size_t width)
{
    std::string out = text;
    // A label of 20 characters at width 17 gets one space so that its value doesn't touch the
    // colon. Other long texts, such as image names, come back unchanged.
    if (out.size() >= width && !out.empty() && out.back() == ':')
        return out + ' ';
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}
} // namespace

// The order matters where lines depend on each other: the header first, and each thread's frames
// straight after its thread line. Texts pass through Clean before they are joined with tabs.
std::string WriteCrashReport(const CrashReport& report)
{
    std::string out = kHeader;
    out += '\n';
    auto field = [&out](const char* key, const std::string& value)
    {
        // An empty text writes no line, and the parser leaves an absent field empty, so the two
        // agree.
        if (value.empty())
            return;
        out += key;
        out += ' ';
        out += Clean(value);
        out += '\n';
    };
    // The parser refuses a timestamp that isn't finite, so one is left out here and the rest of
    // the report stays readable.
    if (report.hasTimestamp && std::isfinite(report.timestamp))
    {
        // Room for the largest double in full ("%.6f" writes every digit of its whole part),
        // so that what is read back is the same time.
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "%.6f", report.timestamp);
        field("timestamp", buffer);
    }
    field("incident", report.incident);
    field("model", report.model);
    field("process", report.process);
    // Written even when it is 0, as the text of a number is never empty.
    field("pid", std::to_string(report.pid));
    field("path", report.path);
    field("identifier", report.identifier);
    field("version", report.version);
    field("codetype", report.codeType);
    field("os", report.os);
    field("exception", report.exceptionType);
    field("codes", report.exceptionCodes);
    // A negative index means that no thread is known to have crashed; the parser's default of -1
    // brings that back.
    if (report.crashedThread >= 0)
        field("crashed", std::to_string(report.crashedThread));
    for (const Thread& thread : report.threads)
    {
        out += "thread " + std::to_string(thread.index);
        if (!thread.name.empty())
            out += "\t" + Clean(thread.name);
        out += '\n';
        for (const Frame& frame : thread.frames)
            out += "frame " + Clean(frame.image) + "\t" + Hex(frame.address) + "\t" + Clean(frame.symbol) + "\n";
    }
    for (const BinaryImage& image : report.images)
        out += "image " + Hex(image.base) + "\t" + Hex(image.end) + "\t" + Clean(image.name) + "\t" +
               Clean(image.arch) + "\t" + Clean(image.uuid) + "\t" + Clean(image.path) + "\n";
    return out;
}

// The size, line and count limits are checked before the matching storage is filled, which bounds
// the memory a bad file can claim. A scalar key given twice keeps its last value.
bool ParseCrashReport(const void* data, size_t size, CrashReport& out, std::string* error)
{
    if (data == nullptr || size == 0)
        return Fail(error, "empty report", 0);
    if (size > kMaxReportBytes)
        return Fail(error, "report too large", 0);
    const char* text = static_cast<const char*>(data);
    // With no NUL in the data, c_str() and size() agree for each value, which the end checks of
    // the number parsers rely on.
    if (std::memchr(text, '\0', size) != nullptr)
        return Fail(error, "report holds a NUL byte", 0);

    CrashReport report;
    size_t position = 0;
    size_t lineNumber = 0;
    Thread* currentThread = nullptr;
    while (position < size)
    {
        const char* lineStart = text + position;
        const void* newline = std::memchr(lineStart, '\n', size - position);
        // The last line may lack its line feed; it then runs to the end of the data, and position
        // lands exactly on size.
        const size_t lineLength = newline != nullptr ? static_cast<const char*>(newline) - lineStart : size - position;
        position += lineLength + (newline != nullptr ? 1 : 0);
        ++lineNumber;
        if (lineLength > kMaxLineBytes)
            return Fail(error, "line too long", lineNumber);
        std::string line(lineStart, lineLength);
        // Files with CRLF line ends read the same as those with plain line feeds.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        if (lineNumber == 1)
        {
            if (line != kHeader)
                return Fail(error, "not a crash report", lineNumber);
            continue;
        }
        if (line.empty())
            continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // The value starts after the first space, so later spaces belong to it. A key standing
        // alone has an empty value, which the text fields accept and the numeric ones refuse.
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);

        if (key == "timestamp")
        {
            char* end = nullptr;
            const double t = std::strtod(value.c_str(), &end);
            // strtod stops at the first character it can't use, so its end pointer must reach the
            // value's end: "12x" is refused. It also accepts "inf" and "nan", which isfinite rules
            // out.
            if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(t))
                return Fail(error, "bad timestamp", lineNumber);
            report.hasTimestamp = true;
            report.timestamp = t;
        }
        else if (key == "incident")
            report.incident = value;
        else if (key == "model")
            report.model = value;
        else if (key == "process")
            report.process = value;
        else if (key == "pid")
        {
            if (!ParseUnsigned(value, report.pid))
                return Fail(error, "bad process id", lineNumber);
        }
        else if (key == "path")
            report.path = value;
        else if (key == "identifier")
            report.identifier = value;
        else if (key == "version")
            report.version = value;
        else if (key == "codetype")
            report.codeType = value;
        else if (key == "os")
            report.os = value;
        else if (key == "exception")
            report.exceptionType = value;
        else if (key == "codes")
            report.exceptionCodes = value;
        else if (key == "crashed")
        {
            uint32_t index = 0;
            // The field is signed, with -1 for none, so an index above 2147483647 would turn
            // negative in the cast below.
            if (!ParseUnsigned(value, index) || index > INT32_MAX)
                return Fail(error, "bad crashed thread", lineNumber);
            report.crashedThread = static_cast<int32_t>(index);
        }
        else if (key == "thread")
        {
            if (report.threads.size() >= kMaxThreads)
                return Fail(error, "too many threads", lineNumber);
            std::vector<std::string> parts = SplitTabs(value);
            Thread thread;
            if (parts.size() > 2 || !ParseUnsigned(parts[0], thread.index))
                return Fail(error, "bad thread", lineNumber);
            if (parts.size() == 2)
                thread.name = parts[1];
            report.threads.push_back(std::move(thread));
            // Points into the vector, where the next push_back may move the elements. That is
            // sound because the pointer is set anew after each push and nothing else grows the
            // vector.
            currentThread = &report.threads.back();
        }
        else if (key == "frame")
        {
            if (currentThread == nullptr)
                return Fail(error, "frame outside a thread", lineNumber);
            if (currentThread->frames.size() >= kMaxFramesPerThread)
                return Fail(error, "too many frames", lineNumber);
            std::vector<std::string> parts = SplitTabs(value);
            Frame frame;
            if (parts.size() != 3 || !ParseHex(parts[1], frame.address))
                return Fail(error, "bad frame", lineNumber);
            frame.image = parts[0];
            frame.symbol = parts[2];
            currentThread->frames.push_back(std::move(frame));
        }
        else if (key == "image")
        {
            if (report.images.size() >= kMaxImages)
                return Fail(error, "too many images", lineNumber);
            std::vector<std::string> parts = SplitTabs(value);
            BinaryImage image;
            // An image may be empty (end equal to base) but not reversed. The six parts are
            // counted first, so the indexes that follow exist.
            if (parts.size() != 6 || !ParseHex(parts[0], image.base) || !ParseHex(parts[1], image.end) ||
                image.end < image.base || !IsUuid(parts[4]))
                return Fail(error, "bad image", lineNumber);
            image.name = parts[2];
            image.arch = parts[3];
            image.uuid = parts[4];
            image.path = parts[5];
            report.images.push_back(std::move(image));
        }
        // Other keys come from newer writers and are skipped.
    }
    if (lineNumber == 0)
        return Fail(error, "not a crash report", 0);
    out = std::move(report);
    return true;
}

// The stored form is not used here: the text is laid out straight from the struct, with a blank
// line between sections.
std::string FormatCrashReport(const CrashReport& report, TextFormat format)
{
    (void)format; // the device's crash-log text is the only form
    std::string out;
    auto line = [&out](const char* label, const std::string& value)
    {
        out += Pad(label, 17);
        out += value;
        out += '\n';
    };
    line("Incident Identifier:", report.incident);
    line("Hardware Model:", report.model);
    line("Process:", report.process + " [" + std::to_string(report.pid) + "]");
    line("Path:", report.path);
    line("Identifier:", report.identifier);
    line("Version:", report.version);
    line("Code Type:", report.codeType);
    out += '\n';
    std::string date = "(unknown)";
    if (report.hasTimestamp)
    {
        // floor rather than a cast, so that times before 1970 keep a positive fraction: -0.5 gives
        // the whole second -1 and 500 milliseconds.
        const double whole = std::floor(report.timestamp);
        // Bounds the value before it is cast to time_t, and keeps the year within four digits. A
        // NaN or an infinity fails the comparison too and leaves the date unknown.
        if (whole >= -6.0e10 && whole <= 6.0e10)
        {
            const time_t seconds = static_cast<time_t>(whole);
            const int millis = static_cast<int>((report.timestamp - whole) * 1000.0);
            struct tm utc;
            if (gmtime_r(&seconds, &utc) != nullptr)
            {
                char buffer[64];
                // The clamp keeps the milliseconds to three digits whatever the floating-point
                // arithmetic gave.
                std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d.%03d +0000", utc.tm_year + 1900,
                              utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                              millis < 0 ? 0 : (millis > 999 ? 999 : millis));
                date = buffer;
            }
        }
    }
    line("Date/Time:", date);
    line("OS Version:", report.os);
    line("Report Version:", "104");
    out += '\n';
    line("Exception Type:", report.exceptionType);
    line("Exception Codes:", report.exceptionCodes);
    if (report.crashedThread >= 0)
        line("Crashed Thread:", std::to_string(report.crashedThread));
    out += '\n';

    for (const Thread& thread : report.threads)
    {
        // The sign is tested first: cast to unsigned, -1 would equal a thread index of 4294967295.
        const bool crashed = report.crashedThread >= 0 && thread.index == static_cast<uint32_t>(report.crashedThread);
        if (!thread.name.empty())
            out += "Thread " + std::to_string(thread.index) + " name:  " + thread.name + "\n";
        out += "Thread " + std::to_string(thread.index) + (crashed ? " Crashed:\n" : ":\n");
        for (size_t i = 0; i < thread.frames.size(); ++i)
        {
            const Frame& frame = thread.frames[i];
            char address[32];
            // Sixteen digits, unlike Hex, so that the addresses line up in a column.
            std::snprintf(address, sizeof(address), "0x%016" PRIx64, frame.address);
            out += Pad(std::to_string(i), 4) + Pad(frame.image, 30) + "\t" + address + " " + ReadableSymbol(frame.symbol) +
                   "\n";
        }
        out += '\n';
    }

    // Each image brings its own leading line feed, so a report without images ends right after
    // this heading.
    out += "Binary Images:";
    for (const BinaryImage& image : report.images)
    {
        out += "\n" + Hex(image.base) + " - " + Hex(image.end) + " " + image.name + " " + image.arch + "  <" +
               image.uuid + "> " + image.path;
    }
    return out;
}
} // namespace crashreporter

/*
 * Lists, reads, formats and deletes the crash reports stored in one folder under the caches
 * directory. Reading a report runs in a fixed order: the name is checked, the file is loaded into
 * memory, the crash reporter library parses and formats it, and the text gets a last pass that
 * depends on the running executable's identifier. Nothing is cached between calls, so each one
 * sees the folder as it is at that moment. Names are checked before a path is built from them,
 * both for reading and for deleting.
 */
#include "Runtime/Platform/iOS/CrashReports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/CrashReporter/CrashReporter.h"
#include "Platform/Dyld/DyldImage.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/ShellPaths.h"

namespace
{
// A folder full of junk must not make the listing unbounded.
constexpr size_t kMaxListedReports = 4096;

// Report names come from scripts: only a plain name inside the folder may be touched.
bool IsPlainFileName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    // The bounded scan looks at one byte more than NAME_MAX, which is enough to tell a name that
    // is too long without walking an arbitrarily long string.
    const size_t length = strnlen(name, NAME_MAX + 1);
    if (length > NAME_MAX)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strchr(name, '/') == nullptr;
}

bool ReadWholeFile(const char* path, std::vector<char>& out)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // The checks use the open descriptor, not the path, so the type and size tested belong to the
    // very file that is read. The size limit also bounds the allocation below.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) <= crashreporter::kMaxReportBytes;
    if (ok)
    {
        out.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < out.size())
        {
            const ssize_t n = read(fd, out.data() + done, out.size() - done);
            // A read interrupted by a signal has delivered nothing and is repeated; end of file or
            // another error ends the loop with the bytes gathered so far.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // A file that shrank while being read is taken as it was read.
        out.resize(done);
    }
    close(fd);
    return ok;
}

// "a\n\nb\n" gives "a", "" and "b"; an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    // As a line reader sees them: a final line feed ends the last line, it does not start
    // an empty one.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    // A string shorter than the prefix is compared with what it has and so counts as unequal; no
    // length check is needed first.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The identifier in an image line: the hexadecimal digits (at most 32) after the first '<',
// which must follow at least one other character.
std::string ImageIdentifierOf(const std::string& line)
{
    const size_t bracket = line.find('<');
    if (bracket == std::string::npos || bracket == 0)
        return std::string();
    std::string id;
    for (size_t i = bracket + 1; i < line.size() && id.size() < 32; ++i)
    {
        // The cast matters: isxdigit is undefined for negative values other than EOF, which a
        // plain char above 0x7F can be. A dash ends the identifier as well, so "<12ab-34>" gives
        // "12ab".
        if (!std::isxdigit(static_cast<unsigned char>(line[i])))
            break;
        id += line[i];
    }
    return id;
}
} // namespace

EngineString GetCrashReportFolder()
{
    return AppendPathComponent(GetCachesDirectoryPath().c_str(), "CrashReports");
}

dynamic_array<EngineString> GetCrashReports()
{
    dynamic_array<EngineString> result;
    const EngineString folder = GetCrashReportFolder();
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return result;
    while (struct dirent* entry = readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The limit applies in directory order, before sorting, so in a larger folder the names
        // kept are not necessarily the alphabetically first ones.
        if (result.size() >= kMaxListedReports)
            break;
        result.push_back(EngineString(entry->d_name));
    }
    closedir(directory);
    // readdir promises no order; sorting makes the listing repeatable.
    std::sort(result.begin(), result.end());
    return result;
}

EngineString GetExecutableBuildIdentifier()
{
    uint8_t uuid[16];
    if (!dyld::GetExecutableUUID(uuid))
        return EngineString();
    static const char kDigits[] = "0123456789abcdef";
    EngineString out;
    for (uint8_t byte : uuid)
    {
        // High half first, as the digits are read: the byte 0xA5 becomes "a5".
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

EngineString FinishCrashReportText(const char* text, const char* executableId)
{
    const std::string formatted = text != nullptr ? text : "";
    const std::vector<std::string> lines = SplitLines(formatted);

    // Copies the first line that starts with the header and the lines after it, up to the next
    // empty line or the end of the text. When no line matches, section stays empty, which lets the
    // second header be tried with the same vector.
    auto findSection = [&lines](const char* header, std::vector<std::string>& section)
    {
        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (!StartsWith(lines[i], header))
                continue;
            for (size_t j = i; j < lines.size() && !(j > i && lines[j].empty()); ++j)
                section.push_back(lines[j]);
            return true;
        }
        return false;
    };
    std::vector<std::string> section;
    if (!findSection("Binary Images Description:", section))
        findSection("Binary Images:", section);
    if (section.empty())
        return EngineString(formatted);

    const std::string buildId = Lower(executableId != nullptr ? executableId : "");
    const std::string reportId = section.size() >= 2 ? Lower(ImageIdentifierOf(section[1])) : std::string();
    // The test for an empty buildId is needed because two missing identifiers would otherwise
    // compare as equal.
    if (buildId.empty() || buildId != reportId)
        return EngineString(formatted);

    EngineString rebuilt;
    // Only the last line can gain a line feed, hence one extra byte: "a\nb" becomes "a\nb\n",
    // while "a\nb\n" comes out the same.
    rebuilt.reserve(formatted.size() + 1);
    for (const std::string& line : lines)
    {
        rebuilt.append(line.data(), line.size());
        rebuilt.push_back('\n');
    }
    return rebuilt;
}

bool GetCrashReportData(const char* name, double& time, EngineString& text)
{
    std::vector<char> bytes;
    crashreporter::CrashReport report;
    // The order of the conditions carries the check: a refused name never reaches the file system,
    // and the parser runs only on a file that was read. The outputs are assigned after all three
    // have passed.
    if (!IsPlainFileName(name) ||
        !ReadWholeFile(AppendPathComponent(GetCrashReportFolder().c_str(), name).c_str(), bytes) ||
        !crashreporter::ParseCrashReport(bytes.data(), bytes.size(), report))
    {
        PrintConsole("CrashReporter: failed to init crash report\n");
        return false;
    }
    const std::string formatted = crashreporter::FormatCrashReport(report, crashreporter::kTextFormatiOS);
    text = FinishCrashReportText(formatted.c_str(), GetExecutableBuildIdentifier().c_str());
    // Drops the fraction: 1000.75 becomes 1000.
    time = report.hasTimestamp ? std::trunc(report.timestamp) : 0.0;
    return true;
}

bool RemoveCrashReport(const char* name)
{
    if (!IsPlainFileName(name))
        return false;
    const EngineString path = AppendPathComponent(GetCrashReportFolder().c_str(), name);
    return std::remove(path.c_str()) == 0;
}

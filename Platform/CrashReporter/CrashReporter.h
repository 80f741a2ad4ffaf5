#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The crash reporter: a stored crash report, its parser and its text formatter.
//
// Reports are files in our own line-based format (written by WriteCrashReport):
//
//   TalvoCrashReport 1
//   timestamp 1765926000.5          seconds since 1970 (optional)
//   incident <text>                 and likewise: model, process, pid, path,
//   identifier <text>               version, codetype, os, exception, codes, crashed
//   thread <index>[\t<name>]        starts a thread; the frames that follow belong to it
//   frame <image>\t<address hex>\t<symbol>
//   image <base hex>\t<end hex>\t<name>\t<arch>\t<uuid, 32 hex digits>\t<path>
//
// Unknown keys are skipped, so newer writers stay readable. The file is untrusted: sizes,
// counts and every number are checked, and a bad file is refused with a reason.
namespace crashreporter
{
struct Frame
{
    std::string image;
    uint64_t address = 0;
    std::string symbol;
};

struct Thread
{
    uint32_t index = 0;
    std::string name;
    std::vector<Frame> frames;
};

struct BinaryImage
{
    uint64_t base = 0;
    uint64_t end = 0;
    std::string name;
    std::string arch;
    std::string uuid; // 32 hexadecimal digits
    std::string path;
};

struct CrashReport
{
    bool hasTimestamp = false;
    double timestamp = 0.0; // seconds since 1 January 1970
    std::string incident;
    std::string model;
    std::string process;
    uint32_t pid = 0;
    std::string path;
    std::string identifier;
    std::string version;
    std::string codeType;
    std::string os;
    std::string exceptionType;
    std::string exceptionCodes;
    int32_t crashedThread = -1;
    std::vector<Thread> threads;
    std::vector<BinaryImage> images;
};

// Limits of what a report may hold; larger files are refused.
constexpr size_t kMaxReportBytes = 4 * 1024 * 1024;
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxThreads = 512;
constexpr size_t kMaxFramesPerThread = 512;
constexpr size_t kMaxImages = 2048;

// The stored form of a report. Texts lose tabs and line breaks (they become spaces).
std::string WriteCrashReport(const CrashReport& report);

// Parses a stored report. On failure returns false and, when error is given, a reason.
bool ParseCrashReport(const void* data, size_t size, CrashReport& out, std::string* error = nullptr);

enum TextFormat : int32_t
{
    kTextFormatiOS = 0, // the device's crash-log text
};

// The report as crash-log text. The images section starts with the line "Binary Images:"
// and lists one image a line, its identifier in angle brackets:
//   0x100000000 - 0x100ffffff Talvo arm64  <0123456789abcdef0123456789abcdef> /path/Talvo
// The text ends with the last image line, without a final line feed.
std::string FormatCrashReport(const CrashReport& report, TextFormat format);
} // namespace crashreporter

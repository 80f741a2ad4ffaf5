/*
 * Catches fatal signals, writes a crash report file from inside the signal handler, then lets the
 * process die as the signal would have it. Installing gathers whatever can be known beforehand
 * into one heap-allocated state and only then registers the handler, since a crash may follow at
 * once. On a crash the report is built in that state's buffers, written to a temporary file,
 * synced and renamed, and a line goes to standard error. Earlier handlers then get their turn
 * before the default action. The folder and identity setters act on the same state, so they have
 * an effect only after an install has created it.
 */
#include "Platform/CrashReporter/CrashSignals.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "Platform/Dyld/DyldImage.h"

namespace crashreporter
{
namespace
{
// The position of a signal here is also its position in HandlerState::previous; installing,
// removing and chaining all rely on that.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr size_t kTextField = 512;
constexpr size_t kPathField = 4096;
constexpr int kMaxFrames = 128;
// The report's text; a stack of kMaxFrames frames with long names stays well inside it.
constexpr size_t kReportBytes = 256 * 1024;
// Seconds the handler may take before the alarm ends the process.
constexpr unsigned kHandlerSeconds = 10;

// A text kept for the handler in storage of its own: two copies, the one to read named by
// an atomic index, so that a folder set while another thread crashes is either the old or
// the new one, never half of each.
template <size_t kSize>
class SharedText
{
public:
    // Fills the copy that readers aren't using and then switches the index. Two overlapping calls
    // would pick the same copy, so setters must be called one at a time.
    void Set(const std::string& text)
    {
        const int next = 1 - m_Current.load(std::memory_order_acquire);
        // Longer text is cut to leave room for the terminating NUL: 512 bytes of storage hold 511
        // of text.
        const size_t length = text.size() < kSize - 1 ? text.size() : kSize - 1;
        std::memcpy(m_Copies[next], text.data(), length);
        m_Copies[next][length] = '\0';
        // The release store pairs with the acquire load in Get: a reader that sees the new index
        // also sees the bytes copied before it.
        m_Current.store(next, std::memory_order_release);
    }
    const char* Get() const { return m_Copies[m_Current.load(std::memory_order_acquire)]; }

private:
    // Zero-filled, so Get returns an empty string before the first Set.
    char m_Copies[2][kSize] = {};
    std::atomic<int> m_Current{0};
};

// Everything the handler needs, allocated before any crash. The upper part is filled while
// installing; the buffers at the end are scratch space that only the first crashing thread uses.
struct HandlerState
{
    SharedText<kPathField> folder;
    SharedText<kTextField> identifier;
    SharedText<kTextField> version;
    // Plain arrays, unlike the shared texts above: they are written before the handlers are
    // registered and only read afterwards.
    char process[kTextField] = {};
    char model[kTextField] = {};
    char os[kTextField] = {};
    char executable[kPathField] = {};
    char executableName[kTextField] = {};
    // 32 hexadecimal digits and a NUL. It stays empty when the executable's identifier can't be
    // found.
    char uuid[33] = {};
    char incidentSalt[17] = {};
    // The main program's load bias and the addresses its segments span.
    uintptr_t executableBias = 0;
    // A half-open range: an address equal to executableEnd lies outside.
    uintptr_t executableStart = 0;
    uintptr_t executableEnd = 0;
    // What each signal did before, parallel to kSignals; used to chain a crash and to restore on
    // removal.
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack = {};
    bool ownStack = false;
    void* stackMemory = nullptr;
    size_t stackSize = 0;
    // The handler's working storage: one crash at a time writes here (gCrashingThread),
    // and no frame of the handler grows large.
    char report[kReportBytes];
    // The extra room takes the slash and the file name after a folder of full length. The
    // temporary path has 16 bytes more for its dot and ".part".
    char path[kPathField + 64];
    char temporary[kPathField + 80];
    char line[kPathField + 256];
    // As backtrace gives them, the handler's own frames included. The arrays below are indexed
    // from the first crashed frame instead, so their positions differ from these.
    void* frames[kMaxFrames];
    uintptr_t addresses[kMaxFrames];
    uintptr_t lookups[kMaxFrames];
    uintptr_t fileAddresses[kMaxFrames];
    const char* names[kMaxFrames];
    uintptr_t offsets[kMaxFrames];
};

// Created by the first install and kept through removal, so the handler never finds it freed.
HandlerState* gState = nullptr;
std::atomic<bool> gInstalled{false};
// The thread id that owns the report, or 0 for none. It is not reset, so one process writes at
// most one report this way.
std::atomic<long> gCrashingThread{0};

// ---- Text without allocation ---------------------------------------------------------

class Writer
{
public:
    // The buffer stays the caller's. Text beyond the capacity is dropped without an error, and the
    // capacity must be at least 1 for Terminate to have a byte to write.
    Writer(char* buffer, size_t capacity) : m_Buffer(buffer), m_Capacity(capacity) {}
    void Text(const char* text)
    {
        for (; text != nullptr && *text != '\0'; ++text)
            Char(*text);
    }
    // A field's text: tabs and line breaks would end the field or the line.
    void Clean(const char* text)
    {
        for (; text != nullptr && *text != '\0'; ++text)
            Char(*text == '\t' || *text == '\n' || *text == '\r' ? ' ' : *text);
    }
    void Char(char c)
    {
        // One byte is held back for the NUL, so a buffer of 33 takes 32 characters.
        if (m_Length + 1 < m_Capacity)
            m_Buffer[m_Length++] = c;
    }
    // Digits come out lowest first and are written in reverse. The width is a minimum filled with
    // zeros: 7 at width 2 gives "07", while 123 stays "123". A value of 0 still gives one digit.
    void Decimal(uint64_t value, int width = 0)
    {
        char digits[24];
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = count; i < width; ++i)
            Char('0');
        while (count > 0)
            Char(digits[--count]);
    }
    void Hex(uint64_t value, int width = 0, bool upper = false)
    {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        // Four bits a digit, so 16 digits hold any 64-bit value.
        char out[16];
        int count = 0;
        do
        {
            out[count++] = digits[value & 15];
            value >>= 4;
        } while (value != 0);
        for (int i = count; i < width; ++i)
            Char('0');
        while (count > 0)
            Char(out[--count]);
    }
    void Address(uint64_t value)
    {
        Text("0x");
        Hex(value);
    }
    size_t Length() const { return m_Length; }
    const char* Data() const { return m_Buffer; }
    // Doesn't count the NUL in Length, so more text can follow and overwrite it.
    void Terminate() { m_Buffer[m_Length < m_Capacity ? m_Length : m_Capacity - 1] = '\0'; }

private:
    char* m_Buffer;
    size_t m_Capacity;
    size_t m_Length = 0;
};

// write may take only part of the data or be interrupted by a signal; the loop goes on from where
// it stopped.
void WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Returns a pointer into the given path, so it lives no longer than that. "/usr/lib/libm.so" gives
// "libm.so", a path without a slash comes back whole, and null stays null.
const char* BaseName(const char* path)
{
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return slash != nullptr ? slash + 1 : path;
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "a signal";
    }
}

// Signal codes are small numbers reused with a different meaning by each signal, so the signal has
// to be known first. Null tells WriteCodes to print the number instead.
const char* CodeName(int signal, int code)
{
    switch (signal)
    {
    case SIGSEGV:
        return code == SEGV_MAPERR ? "SEGV_MAPERR" : code == SEGV_ACCERR ? "SEGV_ACCERR" : nullptr;
    case SIGBUS:
        return code == BUS_ADRALN ? "BUS_ADRALN" : code == BUS_ADRERR ? "BUS_ADRERR" : code == BUS_OBJERR ? "BUS_OBJERR" : nullptr;
    case SIGILL:
        return code == ILL_ILLOPC ? "ILL_ILLOPC" : code == ILL_ILLOPN ? "ILL_ILLOPN" : code == ILL_PRVOPC ? "ILL_PRVOPC" : nullptr;
    case SIGFPE:
        return code == FPE_INTDIV ? "FPE_INTDIV" : code == FPE_FLTDIV ? "FPE_FLTDIV" : code == FPE_FLTINV ? "FPE_FLTINV" : nullptr;
    default:
        return nullptr;
    }
}

// Covers kill, tgkill and sigqueue, and therefore also raise and abort, where the sender is this
// process itself. The sender's id is meaningful for these codes; for a fault, the same storage of
// siginfo_t holds an address.
bool SentByAProcess(const siginfo_t* info)
{
    return info != nullptr && (info->si_code == SI_USER || info->si_code == SI_TKILL || info->si_code == SI_QUEUE);
}

// "sent by process 123", "SEGV_MAPERR at 0x0", ...
void WriteCodes(Writer& out, int signal, const siginfo_t* info)
{
    if (info == nullptr)
        return;
    if (SentByAProcess(info))
    {
        out.Text("sent by process ");
        out.Decimal(static_cast<uint64_t>(info->si_pid));
        return;
    }
    if (const char* name = CodeName(signal, info->si_code))
        out.Text(name);
    else
    {
        out.Text("code ");
        // Going through 32 bits keeps a negative code short: -3 prints as 4294967293 rather than
        // as a 20-digit number.
        out.Decimal(static_cast<uint64_t>(static_cast<uint32_t>(info->si_code)));
    }
    if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE)
    {
        out.Text(" at ");
        out.Address(reinterpret_cast<uintptr_t>(info->si_addr));
    }
}

// The calendar's date of seconds since 1970 (UTC), without the C library's locks.
void CivilFromSeconds(int64_t seconds, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a step back: -1 gives day 0 and rest
    // -1, which becomes day -1 and 86399, or 23:59:59.
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    hour = static_cast<int>(rest / 3600);
    minute = static_cast<int>(rest / 60 % 60);
    second = static_cast<int>(rest % 60);
    // The standard calendar's conversion is plain arithmetic: no lock, no allocation.
    const std::chrono::year_month_day civil{std::chrono::sys_days{std::chrono::days{days}}};
    year = static_cast<int>(civil.year());
    month = static_cast<int>(static_cast<unsigned>(civil.month()));
    day = static_cast<int>(static_cast<unsigned>(civil.day()));
}

// The fixed-width date and time make names sort by time, to the second. The same second and
// process id give the same name, which OnCrash uses to build matching temporary and final paths.
void WriteFileName(Writer& out, int64_t seconds, uint32_t pid)
{
    int year, month, day, hour, minute, second;
    CivilFromSeconds(seconds, year, month, day, hour, minute, second);
    out.Text("crash-");
    out.Decimal(static_cast<uint64_t>(year < 0 ? 0 : year), 4);
    out.Decimal(static_cast<uint64_t>(month), 2);
    out.Decimal(static_cast<uint64_t>(day), 2);
    out.Char('-');
    out.Decimal(static_cast<uint64_t>(hour), 2);
    out.Decimal(static_cast<uint64_t>(minute), 2);
    out.Decimal(static_cast<uint64_t>(second), 2);
    out.Char('-');
    out.Decimal(pid);
}

// ---- Symbols -------------------------------------------------------------------------

// The executable's own symbol table (static functions included, which the dynamic symbols
// lack), read from its file mapped for the moment.
class ExecutableSymbols
{
public:
    // A failure at any step leaves the table pointers null, and Resolve then does nothing; the
    // frames fall back to what dladdr knows.
    explicit ExecutableSymbols(const char* path)
    {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info;
        // The file must be larger than an ELF header, as FindTables copies one from its start
        // without a further check.
        if (fstat(fd, &info) == 0 && info.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr)))
        {
            m_Size = static_cast<size_t>(info.st_size);
            void* mapped = mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED)
                m_File = static_cast<const uint8_t*>(mapped);
        }
        // The mapping stays valid after the descriptor is closed.
        close(fd);
        if (m_File != nullptr)
            FindTables();
    }
    ~ExecutableSymbols()
    {
        if (m_File != nullptr)
            munmap(const_cast<uint8_t*>(m_File), m_Size);
    }
    // A copy would unmap the same memory a second time.
    ExecutableSymbols(const ExecutableSymbols&) = delete;
    ExecutableSymbols& operator=(const ExecutableSymbols&) = delete;

    // For each address (file addresses), the name of the function holding it and the
    // offset into it; names stay null where none is known.
    void Resolve(const uintptr_t* addresses, int count, const char** names, uintptr_t* offsets) const
    {
        if (m_Symbols == nullptr)
            return;
        // One pass over the symbols with the few addresses inside it, so nothing has to be sorted
        // or stored. When several symbols cover an address, the last one in the table wins.
        for (size_t i = 0; i < m_SymbolCount; ++i)
        {
            Elf64_Sym symbol;
            // Copied out because the table's place in the file need not suit the alignment of the
            // struct.
            std::memcpy(&symbol, m_Symbols + i * sizeof(Elf64_Sym), sizeof(symbol));
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0 ||
                symbol.st_name >= m_StringsSize)
                continue;
            for (int f = 0; f < count; ++f)
            {
                // Compares the distance, not st_value + st_size, which could overflow. A function
                // at 0x1000 of size 0x20 holds 0x101f, at offset 31, but not 0x1020.
                if (addresses[f] < symbol.st_value || addresses[f] - symbol.st_value >= symbol.st_size)
                    continue;
                const char* name = reinterpret_cast<const char*>(m_Strings + symbol.st_name);
                // The name must end inside the string table, or reading it would run past the
                // mapping.
                if (memchr(name, '\0', m_StringsSize - symbol.st_name) == nullptr)
                    continue;
                // Points into the mapped file, so the name is usable only as long as this object
                // lives.
                names[f] = name;
                offsets[f] = addresses[f] - symbol.st_value;
            }
        }
    }

private:
    // Offsets and sizes come from the file, so each is held against the file's size before use, by
    // subtraction so that a huge value can't wrap around. The first usable symbol table is taken.
    void FindTables()
    {
        Elf64_Ehdr header;
        std::memcpy(&header, m_File, sizeof(header));
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
            header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff == 0 || header.e_shoff > m_Size ||
            uint64_t(header.e_shnum) * sizeof(Elf64_Shdr) > m_Size - header.e_shoff)
            return;
        for (uint16_t i = 0; i < header.e_shnum; ++i)
        {
            Elf64_Shdr section;
            std::memcpy(&section, m_File + header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), sizeof(section));
            // sh_link names the section with the symbols' strings, and has to be a valid index
            // before that section's header is read.
            if (section.sh_type != SHT_SYMTAB || section.sh_link >= header.e_shnum ||
                section.sh_entsize != sizeof(Elf64_Sym) || section.sh_offset > m_Size ||
                section.sh_size > m_Size - section.sh_offset)
                continue;
            Elf64_Shdr strings;
            std::memcpy(&strings, m_File + header.e_shoff + uint64_t(section.sh_link) * sizeof(Elf64_Shdr),
                        sizeof(strings));
            if (strings.sh_offset > m_Size || strings.sh_size > m_Size - strings.sh_offset || strings.sh_size == 0)
                continue;
            // The members are set only here, after both tables have passed, so a non-null
            // m_Symbols means that the strings are there as well.
            m_Symbols = m_File + section.sh_offset;
            m_SymbolCount = section.sh_size / sizeof(Elf64_Sym);
            m_Strings = m_File + strings.sh_offset;
            m_StringsSize = strings.sh_size;
            return;
        }
    }

    const uint8_t* m_File = nullptr;
    size_t m_Size = 0;
    const uint8_t* m_Symbols = nullptr;
    size_t m_SymbolCount = 0;
    const uint8_t* m_Strings = nullptr;
    size_t m_StringsSize = 0;
};

// ---- Images --------------------------------------------------------------------------

void WriteUuid(Writer& out, const uint8_t uuid[16])
{
    // Two digits for each byte, leading zero included (10 gives "0a"), so the result has 32
    // digits, as the report's parser requires.
    for (int i = 0; i < 16; ++i)
        out.Hex(uuid[i], 2);
}

struct ImageSpan
{
    // Starts at the highest address so that the first loaded segment replaces it; left untouched,
    // it shows that there was none.
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
    bool hasId = false;
    uint8_t id[16] = {};
};

// The range from the lowest loaded byte to just past the highest, gaps included. Segments at 0
// with size 0x500 and at 0x1000 with size 0x300 span the load bias up to the bias plus 0x1300.
ImageSpan SpanOf(const struct dl_phdr_info* info)
{
    ImageSpan span;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD)
        {
            const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
            if (from < span.start)
                span.start = from;
            if (from + segment.p_memsz > span.end)
                span.end = from + segment.p_memsz;
        }
        else if (segment.p_type == PT_NOTE && !span.hasId)
        {
            // Notes are read from memory at the load bias plus the segment's address, not from the
            // file. The search ends with the first segment that yields an identifier.
            const uint8_t* notes = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
            span.hasId = dyld::FindBuildIdInNotes(notes, segment.p_memsz, span.id);
        }
    }
    // No loaded segment: an empty range at the load bias, so that no address falls inside.
    if (span.start == UINTPTR_MAX)
        span.start = span.end = info->dlpi_addr;
    return span;
}

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
constexpr const char* kCodeType = "X86-64";
#elif defined(__aarch64__)
constexpr const char* kArch = "arm64";
constexpr const char* kCodeType = "ARM-64";
#else
constexpr const char* kArch = "unknown";
constexpr const char* kCodeType = "unknown";
#endif

// Passed through dl_iterate_phdr, whose callback has a single context pointer. The index counts
// the objects seen so far.
struct ImageWriting
{
    Writer* out;
    int index;
};

// Writes one image line for each loaded library. A nonzero return would end the walk, so skipped
// objects return 0 too.
int WriteImage(struct dl_phdr_info* info, size_t, void* context)
{
    ImageWriting& writing = *static_cast<ImageWriting*>(context);
    // The main program comes first, written with its identity before the walk.
    if (writing.index++ == 0)
        return 0;
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
        return 0; // the loader's own virtual object
    const ImageSpan span = SpanOf(info);
    Writer& out = *writing.out;
    out.Text("image ");
    out.Address(span.start);
    out.Char('\t');
    out.Address(span.end);
    out.Char('\t');
    out.Clean(BaseName(info->dlpi_name));
    out.Char('\t');
    out.Text(kArch);
    out.Char('\t');
    // The parser refuses an image whose identifier isn't 32 hexadecimal digits, and with it the
    // whole report, so the field is filled even without one.
    if (span.hasId)
        WriteUuid(out, span.id);
    else
        out.Text("00000000000000000000000000000000");
    out.Char('\t');
    out.Clean(info->dlpi_name);
    out.Char('\n');
    return 0;
}

// Runs once while installing. The handler later uses the range to tell the executable's frames
// from others, and the bias to turn their addresses into file addresses.
int FindMainProgram(struct dl_phdr_info* info, size_t, void* context)
{
    HandlerState& state = *static_cast<HandlerState*>(context);
    const ImageSpan span = SpanOf(info);
    state.executableBias = info->dlpi_addr;
    state.executableStart = span.start;
    state.executableEnd = span.end;
    return 1; // the first object is the main program
}

// ---- The report ----------------------------------------------------------------------

uintptr_t InterruptedAddress(const void* context)
{
    // A result of 0 means that the address is unknown; WriteFrames then looks for 0 among the
    // frames and normally falls back to its fixed start.
    if (context == nullptr)
        return 0;
#if defined(__x86_64__)
    // The program counter saved by the kernel when the signal arrived.
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#else
    return 0;
#endif
}

void WriteIncident(Writer& out, const HandlerState& state, int64_t seconds, long nanoseconds, uint32_t pid)
{
    // Unique enough to tell reports apart: the installation's random salt, the time and the
    // process, in the usual 8-4-4-4-12 form.
    const uint64_t high = (static_cast<uint64_t>(seconds) << 20) ^ static_cast<uint64_t>(nanoseconds);
    uint64_t low = pid;
    // Takes all 16 salt bytes; a shorter salt is followed by zeros. Unsigned overflow wraps, which
    // is fine for mixing.
    for (int i = 0; i < 16; ++i)
        low = low * 31 + static_cast<uint8_t>(state.incidentSalt[i]);
    char digits[33];
    Writer hex(digits, sizeof(digits));
    hex.Hex(high, 16, true);
    hex.Hex(low, 16, true);
    hex.Terminate();
    for (int i = 0; i < 32; ++i)
    {
        // A dash goes before digits 8, 12, 16 and 20.
        if (i == 8 || i == 12 || i == 16 || i == 20)
            out.Char('-');
        out.Char(digits[i]);
    }
}

// Works in three steps: collect the addresses, look them all up in one pass over the symbol table,
// then write the lines. The arrays live in the state to keep the handler's stack use small.
void WriteFrames(Writer& out, HandlerState& state, const void* context)
{
    const int count = backtrace(state.frames, kMaxFrames);
    // The walk starts in this handler: the crashed frames begin at the interrupted address,
    // or after the signal's own frames when it is not among them.
    const uintptr_t interrupted = InterruptedAddress(context);
    // The fallback skips two frames, taken as the handler's own. With two or fewer in total,
    // nothing is left to write.
    int first = count > 2 ? 2 : count;
    for (int i = 0; i < count; ++i)
        if (reinterpret_cast<uintptr_t>(state.frames[i]) == interrupted)
        {
            first = i;
            break;
        }
    int frameCount = 0;
    for (int i = first; i < count && frameCount < kMaxFrames; ++i, ++frameCount)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(state.frames[i]);
        state.addresses[frameCount] = address;
        // A return address may be the first byte of the next function: its call is one
        // back. The interrupted address is the faulting instruction itself.
        state.lookups[frameCount] = address - (address != interrupted ? 1 : 0);
        const bool inExecutable = state.lookups[frameCount] >= state.executableStart &&
                                  state.lookups[frameCount] < state.executableEnd;
        // Symbol values are relative to the load bias: with a bias of 0x555500000000, the address
        // 0x555500001234 becomes 0x1234. Other images get 0, and any name found for them is
        // ignored below.
        state.fileAddresses[frameCount] = inExecutable ? state.lookups[frameCount] - state.executableBias : 0;
        state.names[frameCount] = nullptr;
        state.offsets[frameCount] = 0;
    }
    // Executable frames by its own symbol table, whose names live in the mapped file until
    // the frames are written.
    ExecutableSymbols symbols(state.executable);
    symbols.Resolve(state.fileAddresses, frameCount, state.names, state.offsets);
    for (int f = 0; f < frameCount; ++f)
    {
        const uintptr_t address = state.addresses[f];
        const uintptr_t lookup = state.lookups[f];
        const bool inExecutable = lookup >= state.executableStart && lookup < state.executableEnd;
        const char* name = inExecutable ? state.names[f] : nullptr;
        Dl_info info = {};
        // Asks about the lookup address, so that a call ending a function isn't credited to the
        // next one.
        const bool found = dladdr(reinterpret_cast<void*>(lookup), &info) != 0;
        // The name belongs to dladdr's result or to the state; nothing is copied.
        const char* image = inExecutable ? state.executableName
                                         : (found && info.dli_fname != nullptr ? BaseName(info.dli_fname) : nullptr);
        if (image == nullptr || image[0] == '\0')
            image = "???";
        out.Text("frame ");
        out.Clean(image);
        out.Char('\t');
        out.Address(address);
        out.Char('\t');
        if (name != nullptr)
        {
            out.Clean(name);
            out.Text(" + ");
            // The offset was measured from the lookup address, so the byte taken off is added
            // back. For a return address 0x1020 in a function at 0x1000, the lookup gives 31 and
            // the line says 32.
            out.Decimal(state.offsets[f] + (lookup != address ? 1 : 0));
        }
        else if (found && info.dli_sname != nullptr)
        {
            out.Clean(info.dli_sname);
            out.Text(" + ");
            // Measured from the real address, so the offsets on both paths mean the same.
            out.Decimal(address - reinterpret_cast<uintptr_t>(info.dli_saddr));
        }
        else
        {
            // No name: the offset into the image, which the image's own tools can resolve.
            const uintptr_t base = inExecutable ? state.executableBias
                                                : (found ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0);
            out.Clean(image);
            out.Text(" + ");
            // When not even an image was found the base is 0, and the whole address is printed.
            out.Address(address - base);
        }
        out.Char('\n');
    }
}

// Lays the text out in the stored format that ParseCrashReport reads: scalar fields, one thread
// with its frames, then the images. It stays in state.report without a NUL, so the returned length
// is what counts.
size_t BuildReport(HandlerState& state, int signal, const siginfo_t* info, const void* context, int64_t seconds,
                   long nanoseconds, uint32_t pid)
{
    Writer out(state.report, sizeof(state.report));
    out.Text("TalvoCrashReport 1\ntimestamp ");
    out.Decimal(static_cast<uint64_t>(seconds));
    out.Char('.');
    // Padded to six digits: 5000000 nanoseconds are 5000 microseconds and must read ".005000", not
    // ".5000".
    out.Decimal(static_cast<uint64_t>(nanoseconds / 1000), 6);
    out.Text("\nincident ");
    WriteIncident(out, state, seconds, nanoseconds, pid);
    const auto field = [&out](const char* key, const char* value)
    {
        // Empty values write no line, as in WriteCrashReport.
        if (value == nullptr || value[0] == '\0')
            return;
        out.Text(key);
        out.Char(' ');
        out.Clean(value);
        out.Char('\n');
    };
    out.Char('\n');
    field("model", state.model);
    field("process", state.process);
    out.Text("pid ");
    out.Decimal(pid);
    out.Char('\n');
    field("path", state.executable);
    field("identifier", state.identifier.Get());
    field("version", state.version.Get());
    field("codetype", kCodeType);
    field("os", state.os);
    field("exception", SignalName(signal));
    {
        // Built apart first, so that field can leave the line out when there is no signal
        // information.
        char codes[256];
        Writer codeText(codes, sizeof(codes));
        WriteCodes(codeText, signal, info);
        codeText.Terminate();
        field("codes", codes);
    }
    // Only the crashing thread is recorded. It gets index 0 whatever its system id, and the
    // crashed field points to it.
    out.Text("crashed 0\nthread 0");
    // The kernel gives at most 16 bytes, NUL included.
    char name[17] = {};
    if (prctl(PR_GET_NAME, name, 0, 0, 0) == 0 && name[0] != '\0')
    {
        out.Char('\t');
        out.Clean(name);
    }
    out.Char('\n');
    WriteFrames(out, state, context);
    // The main program first, by the identity the engine compares with its own.
    out.Text("image ");
    out.Address(state.executableStart);
    out.Char('\t');
    out.Address(state.executableEnd);
    out.Char('\t');
    out.Clean(state.executableName);
    out.Char('\t');
    out.Text(kArch);
    out.Char('\t');
    out.Text(state.uuid[0] != '\0' ? state.uuid : "00000000000000000000000000000000");
    out.Char('\t');
    out.Clean(state.executable);
    out.Char('\n');
    // Counting starts at 0 so that WriteImage skips the main program, whose line has just been
    // written.
    ImageWriting writing{&out, 0};
    dl_iterate_phdr(&WriteImage, &writing);
    return out.Length();
}

// Makes the folder and its missing parents.
bool MakeFolders(const char* folder)
{
    char path[kPathField];
    const size_t length = strnlen(folder, sizeof(path) - 1);
    std::memcpy(path, folder, length);
    path[length] = '\0';
    // Starts at 1 to pass over a leading slash, and includes the final NUL so that the last folder
    // is made too: "/a/b" makes "/a" and then "/a/b".
    for (size_t i = 1; i <= length; ++i)
    {
        if (path[i] != '/' && path[i] != '\0')
            continue;
        const char kept = path[i];
        path[i] = '\0';
        // A folder that is already there counts as made. On failure errno is left as mkdir set it,
        // and OnCrash reads it.
        if (mkdir(path, 0700) != 0 && errno != EEXIST)
            return false;
        path[i] = kept;
    }
    return true;
}

// Fixed strings, as strerror may allocate or look up translations, which the handler must avoid.
const char* ErrorName(int error)
{
    switch (error)
    {
    case EACCES: return "permission denied";
    case EROFS: return "read-only file system";
    case ENOSPC: return "no space left on device";
    case EDQUOT: return "disk quota exceeded";
    case ENOENT: return "no such folder";
    case ENOTDIR: return "not a folder";
    default: return "the system refused";
    }
}

void SayLine(const char* text, size_t length)
{
    WriteAll(STDERR_FILENO, text, length);
}

// Hands the signal on and then lets it end the process. It reads the saved handlers from gState,
// and does without them when the signal isn't in kSignals.
void ContinueCrash(int signal, siginfo_t* info, void* context)
{
    size_t index = 0;
    while (index < kSignalCount && kSignals[index] != signal)
        ++index;
    const struct sigaction* previous = index < kSignalCount && gState != nullptr ? &gState->previous[index] : nullptr;
    // An earlier handler (a sanitizer's report) has its turn, as if ours were not there.
    if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) != 0 && previous->sa_sigaction != nullptr)
    {
        // Put back before the call, so that a signal it raises again reaches that handler and not
        // ours.
        sigaction(signal, previous, nullptr);
        previous->sa_sigaction(signal, info, context);
    }
    else if (previous != nullptr && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN &&
             previous->sa_handler != nullptr)
    {
        sigaction(signal, previous, nullptr);
        previous->sa_handler(signal);
    }
    // Then the signal's own ending, core and status as without any handler.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    // A signal is blocked while its own handler runs, so without this the raise below would stay
    // pending until the handler returned.
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    // A fault's signal comes back when the faulting instruction runs again on return.
}

void OnCrash(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const long self = syscall(SYS_gettid);
    long expected = 0;
    // The first thread to swap 0 for its id owns the report. For the others the call fails and
    // leaves the owner's id in expected, which tells a nested crash of the same thread from one in
    // another.
    if (!gCrashingThread.compare_exchange_strong(expected, self))
    {
        // A crash inside the report (or the chained handler's own abort) ends as it would
        // have; another thread crashing meanwhile waits for the report of the first.
        if (expected != self)
        {
            struct timespec pause = {kHandlerSeconds, 0};
            // An interrupted sleep stores the time left back into pause, so the total wait stays
            // the same.
            while (nanosleep(&pause, &pause) != 0 && errno == EINTR)
            {
            }
        }
        ContinueCrash(signal, info, context);
        return;
    }
    // Should the report hang, for instance on a lock held by the crashed code, SIGALRM ends the
    // process by its default action.
    alarm(kHandlerSeconds);
    HandlerState& state = *gState;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    const size_t length = BuildReport(state, signal, info, context, now.tv_sec, now.tv_nsec, pid);

    // Read once, so that both paths and the message name the same folder even if another thread
    // sets a new one meanwhile.
    const char* folder = state.folder.Get();
    char* path = state.path;
    Writer pathText(path, sizeof(state.path));
    pathText.Text(folder);
    pathText.Char('/');
    WriteFileName(pathText, now.tv_sec, pid);
    pathText.Terminate();
    char* temporary = state.temporary;
    Writer temporaryText(temporary, sizeof(state.temporary));
    temporaryText.Text(folder);
    // Same folder as the final path, so the rename stays within one file system. The leading dot
    // and the ending tell an unfinished file from a finished one.
    temporaryText.Text("/.");
    WriteFileName(temporaryText, now.tv_sec, pid);
    temporaryText.Text(".part");
    temporaryText.Terminate();

    int failure = 0;
    if (folder[0] == '\0')
        failure = ENOENT;
    else if (!MakeFolders(folder))
        failure = errno;
    else
    {
        // Readable by the owner alone. O_TRUNC clears what an earlier attempt under the same name
        // may have left.
        const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            failure = errno;
        else
        {
            WriteAll(fd, state.report, length);
            // The data goes to disk before the rename gives it its final name. EINVAL means that
            // the file doesn't support syncing and is not counted as a failure.
            if (fsync(fd) != 0 && errno != EINVAL)
                failure = errno;
            close(fd);
            if (failure == 0 && rename(temporary, path) != 0)
                failure = errno;
            // The reason is already in failure, so unlink may change errno freely.
            if (failure != 0)
                unlink(temporary);
        }
    }

    Writer say(state.line, sizeof(state.line));
    say.Text(state.process);
    say.Text(": crashed on ");
    say.Text(SignalName(signal));
    if (SentByAProcess(info))
    {
        say.Text(" (sent by process ");
        say.Decimal(static_cast<uint64_t>(info->si_pid));
        say.Char(')');
    }
    if (failure == 0)
    {
        say.Text("; the crash report is '");
        say.Text(path);
        say.Text("'\n");
    }
    else
    {
        say.Text("; no crash report could be written into '");
        say.Text(folder);
        say.Text("': ");
        say.Text(ErrorName(failure));
        say.Char('\n');
    }
    SayLine(state.line, say.Length());
    // Cancelled before chaining, so an earlier handler isn't cut short by our limit.
    alarm(0);
    errno = savedErrno;
    ContinueCrash(signal, info, context);
}

std::string ReadSmallFile(const char* path)
{
    // One read of up to 64 bytes; whatever lies beyond is left out. A file that can't be opened or
    // read gives an empty string.
    char buffer[64];
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Cuts the text to fit and always ends it with a NUL, so size must be at least 1.
void CopyField(char* field, size_t size, const std::string& text)
{
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}
} // namespace

// Shares WriteFileName with the handler, so the same second and process id give the very name a
// crash would use.
std::string CrashReportFileName(int64_t seconds, uint32_t pid)
{
    char name[64];
    Writer out(name, sizeof(name));
    WriteFileName(out, seconds, pid);
    out.Terminate();
    return name;
}

// The order is the point: the state, the identifiers, the unwinder and the stack come first and
// the handlers last. If one signal is refused, those already taken are given back and the call
// returns false.
bool InstallCrashHandlers(const CrashProcessInfo& info, const std::string& folder, std::string* error)
{
    // A second call succeeds without using its arguments; the setters below change the folder and
    // the identity of a running installation.
    if (gInstalled.load())
        return true;
    if (gState == nullptr)
        gState = new HandlerState(); // lives for the process: a crash may come at any time
    HandlerState& state = *gState;
    CopyField(state.process, sizeof(state.process), info.process.empty() ? std::string("talvo-player") : info.process);
    CopyField(state.model, sizeof(state.model), info.model);
    CopyField(state.os, sizeof(state.os), info.os);
    state.identifier.Set(info.identifier);
    state.version.Set(info.version);
    state.folder.Set(folder);
    const ssize_t length = readlink("/proc/self/exe", state.executable, sizeof(state.executable) - 1);
    // readlink doesn't end its text with a NUL. On failure it returns -1, and the path becomes
    // empty.
    state.executable[length > 0 ? length : 0] = '\0';
    CopyField(state.executableName, sizeof(state.executableName), BaseName(state.executable));
    uint8_t uuid[16];
    if (dyld::GetExecutableUUID(uuid))
    {
        Writer out(state.uuid, sizeof(state.uuid));
        WriteUuid(out, uuid);
        out.Terminate();
    }
    // The kernel returns a fresh random identifier on each read; its first 16 characters become
    // the salt for this installation.
    const std::string salt = ReadSmallFile("/proc/sys/kernel/random/uuid");
    CopyField(state.incidentSalt, sizeof(state.incidentSalt), salt);
    dl_iterate_phdr(&FindMainProgram, &state);
    // The unwinder is loaded on its first use, which must not be inside the handler.
    void* warm[2];
    backtrace(warm, 2);

    // A stack of the handler's own, for a crash of the stack itself.
    state.stackSize = 256 * 1024;
    state.stackMemory = mmap(nullptr, state.stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (state.stackMemory != MAP_FAILED)
    {
        stack_t stack = {};
        stack.ss_sp = state.stackMemory;
        stack.ss_size = state.stackSize;
        // Records whether the stack was accepted, which tells removal if there is an earlier one
        // to restore. Without it the handlers are still installed and run on the thread's normal
        // stack.
        state.ownStack = sigaltstack(&stack, &state.previousStack) == 0;
    }
    else
        state.stackMemory = nullptr;

    for (size_t i = 0; i < kSignalCount; ++i)
    {
        struct sigaction action = {};
        action.sa_sigaction = &OnCrash;
        // SA_SIGINFO brings the fault's details and the saved registers. SA_ONSTACK runs the
        // handler on the alternate stack of the crashing thread, if that thread has one.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(kSignals[i], &action, &state.previous[i]) != 0)
        {
            // Saved at once, as the restoring calls below may overwrite errno.
            const int failed = errno;
            for (size_t j = 0; j < i; ++j)
                sigaction(kSignals[j], &state.previous[j], nullptr);
            if (error != nullptr)
                *error = std::string("the system refused a handler for ") + SignalName(kSignals[i]) + ": " +
                         std::strerror(failed);
            return false;
        }
    }
    gInstalled.store(true);
    return true;
}

void RemoveCrashHandlers()
{
    // The exchange lets one caller through, so a repeated or concurrent removal does nothing.
    if (!gInstalled.exchange(false) || gState == nullptr)
        return;
    HandlerState& state = *gState;
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &state.previous[i], nullptr);
    if (state.ownStack)
    {
        // An alternate stack belongs to the calling thread, so removal should run on the thread
        // that installed. It is detached before the memory is unmapped, or the kernel would still
        // hold an address that no longer exists.
        sigaltstack(&state.previousStack, nullptr);
        state.ownStack = false;
    }
    if (state.stackMemory != nullptr)
    {
        munmap(state.stackMemory, state.stackSize);
        state.stackMemory = nullptr;
    }
}

bool CrashHandlersInstalled()
{
    return gInstalled.load();
}

// Takes effect for the next crash without reinstalling. Before the first install there is no state
// and the call does nothing; the folder is then given to InstallCrashHandlers.
void SetCrashReportFolder(const std::string& folder)
{
    if (gState != nullptr)
        gState->folder.Set(folder);
}

// Also works while the handlers are removed, as the state is kept, but a later install replaces
// both texts with its own.
void SetCrashProcessIdentity(const std::string& identifier, const std::string& version)
{
    if (gState == nullptr)
        return;
    gState->identifier.Set(identifier);
    gState->version.Set(version);
}
} // namespace crashreporter

/*
 * Supplies an owning, null-terminated string that keeps short text inside the object and longer
 * text in one labelled heap block. Readers go through data() and size(), which test one flag bit
 * to pick the form; searches and comparisons then run on a std::string_view. Writers work in place
 * while the capacity allows, and otherwise fill a new block, free the old one and record the new
 * one, in that order. A change must leave a terminator after the last character and a size that
 * agrees with it.
 */
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Runtime/Core/Memory/MemoryManager.h"

// The engine's string: 24 bytes, up to 22 characters stored in place. The last byte
// holds the short length (top bit clear); in long form the three words are the
// character pointer, the length and the allocated byte count with its top bit set.
// Heap storage is allocated under the label given as template argument.
template <MemoryLabel kLabel>
class BasicString
{
public:
    using value_type = char;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = char&;
    using const_reference = const char&;
    using pointer = char*;
    using const_pointer = const char*;
    using iterator = char*;
    using const_iterator = const char*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    static constexpr size_t npos = static_cast<size_t>(-1);
    // 22 characters and their terminator fill bytes 0 to 22, and byte 23 holds the length, so a
    // full in-place string still has both.
    static constexpr size_t kShortCapacity = 22;
    static constexpr size_t kMaxLength = 2147483631;
    static constexpr MemoryLabel kMemoryLabel = kLabel;

    BasicString() noexcept { SetShortEmpty(); }
    // A null pointer counts as length zero here and gives an empty string; assign() and append()
    // call strlen without that test.
    BasicString(const char* s) { InitFrom(s, s ? std::strlen(s) : 0); }
    BasicString(const char* s, size_t n) { InitFrom(s, n); }
    BasicString(size_t n, char c)
    {
        SetShortEmpty();
        append(n, c);
    }
    explicit BasicString(std::string_view v) { InitFrom(v.data(), v.size()); }
    explicit BasicString(const std::string& s) { InitFrom(s.data(), s.size()); }
    BasicString(const BasicString& other) { InitFrom(other.data(), other.size()); }
    // Copies the characters even from an expiring string: blocks are freed under this class's own
    // label, so one allocated under another label cannot be taken over.
    template <MemoryLabel kOther>
    explicit BasicString(const BasicString<kOther>& other) { InitFrom(other.data(), other.size()); }
    BasicString(BasicString&& other) noexcept
    {
        // The raw bytes can be taken over because the object holds no pointer to itself. The
        // source is then emptied so that only one of the two frees the block. Pointers into
        // in-place text do not follow the move.
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(BasicString));
        other.SetShortEmpty();
    }
    ~BasicString() { FreeLong(); }

    BasicString& operator=(const BasicString& other)
    {
        if (this != &other)
            assign(other.data(), other.size());
        return *this;
    }
    BasicString& operator=(BasicString&& other) noexcept
    {
        // Without this test a self-move would free the block and then empty the string.
        if (this != &other)
        {
            FreeLong();
            std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(BasicString));
            other.SetShortEmpty();
        }
        return *this;
    }
    BasicString& operator=(const char* s) { return assign(s); }
    BasicString& operator=(std::string_view v) { return assign(v.data(), v.size()); }
    BasicString& operator=(char c) { return assign(&c, 1); }

    BasicString& assign(const char* s, size_t n)
    {
        size_t cap = capacity();
        if (n <= cap)
        {
            char* d = data();
            // memmove, as s may point into this string: assigning data() + 2 of "hello" with n = 3
            // slides "llo" to the front.
            std::memmove(d, s, n);
            d[n] = '\0';
            SetSize(n);
        }
        else
        {
            GrowAndReplace(n, s);
        }
        return *this;
    }
    BasicString& assign(const char* s) { return assign(s, std::strlen(s)); }
    BasicString& assign(std::string_view v) { return assign(v.data(), v.size()); }
    BasicString& assign(size_t n, char c)
    {
        clear();
        return append(n, c);
    }

    // Access
    const char* c_str() const noexcept { return data(); }
    // Never null, even for an empty string. The pointer lasts only until the storage changes, and
    // for in-place text it is tied to this object's own address.
    const char* data() const noexcept { return IsLong() ? m_Ptr : ShortData(); }
    char* data() noexcept { return IsLong() ? m_Ptr : ShortData(); }
    size_t size() const noexcept { return IsLong() ? m_Size : ShortSize(); }
    size_t length() const noexcept { return size(); }
    // One allocated byte is set aside for the terminator, so a 32-byte block holds 31 characters.
    size_t capacity() const noexcept { return IsLong() ? LongAllocatedBytes() - 1 : kShortCapacity; }
    bool empty() const noexcept { return size() == 0; }
    static constexpr size_t max_size() noexcept { return kMaxLength; }
    bool owns_heap_storage() const noexcept { return IsLong(); }

    char& operator[](size_t i) noexcept { return data()[i]; }
    const char& operator[](size_t i) const noexcept { return data()[i]; }
    char& at(size_t i)
    {
        if (i >= size())
            throw std::out_of_range("BasicString::at");
        return data()[i];
    }
    const char& at(size_t i) const
    {
        if (i >= size())
            throw std::out_of_range("BasicString::at");
        return data()[i];
    }
    char& front() noexcept { return data()[0]; }
    const char& front() const noexcept { return data()[0]; }
    char& back() noexcept { return data()[size() - 1]; }
    const char& back() const noexcept { return data()[size() - 1]; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    operator std::string_view() const noexcept { return std::string_view(data(), size()); }
    std::string str() const { return std::string(data(), size()); }

    // Modification
    void clear() noexcept
    {
        data()[0] = '\0';
        SetSize(0);
    }

    // Sets the capacity rather than only raising it: a smaller n gives memory back, though never
    // below the current length. reserve(0) on a 5-character string in a heap block moves it in
    // place.
    void reserve(size_t n)
    {
        if (n > kMaxLength)
            throw std::length_error("BasicString::reserve");
        size_t len = size();
        size_t target = std::max(n, len);
        // Rounds characters plus terminator up to 16 bytes: 23 gives (23 + 16) & ~15 = 32 bytes
        // and capacity 31, 32 gives 48 bytes and capacity 47. Up to 22 stays in place.
        size_t newCap = target < kShortCapacity + 1 ? kShortCapacity : ((target + 16) & ~size_t(15)) - 1;
        size_t cap = capacity();
        if (newCap == cap)
            return;
        // An in-place string has returned above, as its capacity is already 22, so m_Ptr is a real
        // block here.
        if (newCap == kShortCapacity)
        {
            // Back to in-place storage.
            char* old = m_Ptr;
            // The in-place bytes overlay m_Ptr, which FreeLong() still needs, so the text waits in
            // tmp until the block is gone.
            char tmp[kShortCapacity + 1];
            std::memcpy(tmp, old, len + 1);
            FreeLong();
            std::memcpy(ShortData(), tmp, len + 1);
            SetShortSize(len);
            return;
        }
        // Allocated before anything changes, so a failed allocation leaves the string as it was;
        // append() and GrowAndReplace() keep the same order.
        char* block = AllocateBlock(newCap + 1);
        std::memcpy(block, data(), len + 1);
        FreeLong();
        SetLong(block, len, newCap + 1);
    }

    void resize(size_t n, char c = '\0')
    {
        size_t len = size();
        if (n > len)
        {
            append(n - len, c);
        }
        else
        {
            data()[n] = '\0';
            SetSize(n);
        }
    }

    BasicString& append(const char* s, size_t n)
    {
        size_t len = size();
        size_t cap = capacity();
        // Compared by subtraction, since len + n could wrap for a huge n; len never exceeds cap.
        if (n <= cap - len)
        {
            char* d = data();
            std::memmove(d + len, s, n);
            d[len + n] = '\0';
            SetSize(len + n);
            return *this;
        }
        if (n > kMaxLength - len)
            throw std::length_error("BasicString::append");
        size_t bytes = GrowthBytes(cap, len + n);
        char* block = AllocateBlock(bytes);
        // Both copies come before FreeLong(), because s may point into the old block, as in
        // s.append(s.data(), s.size()).
        std::memcpy(block, data(), len);
        std::memcpy(block + len, s, n);
        block[len + n] = '\0';
        FreeLong();
        SetLong(block, len + n, bytes);
        return *this;
    }
    BasicString& append(const char* s) { return append(s, std::strlen(s)); }
    BasicString& append(std::string_view v) { return append(v.data(), v.size()); }
    BasicString& append(size_t n, char c)
    {
        size_t len = size();
        // GrowthBytes() counts the terminator and reserve() does not, hence the - 1: going from
        // capacity 22 to 23 characters gives 48 bytes, reserve(47) and capacity 47.
        if (n > capacity() - len)
            reserve(GrowthBytes(capacity(), len + n) - 1);
        char* d = data();
        std::memset(d + len, static_cast<unsigned char>(c), n);
        d[len + n] = '\0';
        SetSize(len + n);
        return *this;
    }
    template <MemoryLabel kOther>
    BasicString& append(const BasicString<kOther>& other) { return append(other.data(), other.size()); }
    // c is a copy, so pushing one of the string's own characters works even when the block is
    // replaced.
    void push_back(char c) { append(&c, 1); }
    // The string must not be empty: size() - 1 would wrap and ask resize() for a huge length.
    void pop_back() noexcept { resize(size() - 1); }

    BasicString& operator+=(char c)
    {
        push_back(c);
        return *this;
    }
    BasicString& operator+=(const char* s) { return append(s); }
    BasicString& operator+=(std::string_view v) { return append(v); }
    template <MemoryLabel kOther>
    BasicString& operator+=(const BasicString<kOther>& other) { return append(other.data(), other.size()); }

    BasicString& insert(size_t pos, std::string_view v)
    {
        if (pos > size())
            throw std::out_of_range("BasicString::insert");
        BasicString tail(data() + pos, size() - pos);
        resize(pos);
        append(v);
        append(tail.data(), tail.size());
        return *this;
    }
    BasicString& insert(size_t pos, const char* s) { return insert(pos, std::string_view(s)); }
    BasicString& insert(size_t pos, size_t n, char c) { return insert(pos, BasicString(n, c)); }

    BasicString& erase(size_t pos = 0, size_t n = npos)
    {
        size_t len = size();
        if (pos > len)
            throw std::out_of_range("BasicString::erase");
        // Cuts n to what is left, so the default npos erases to the end.
        n = std::min(n, len - pos);
        char* d = data();
        // The + 1 brings the terminator along: erase(1, 2) on "hello" moves "lo" and its
        // terminator, three bytes, to index 1 and gives "hlo".
        std::memmove(d + pos, d + pos + n, len - pos - n + 1);
        SetSize(len - n);
        return *this;
    }
    iterator erase(const_iterator it)
    {
        size_t pos = static_cast<size_t>(it - begin());
        erase(pos, 1);
        return begin() + pos;
    }

    BasicString& replace(size_t pos, size_t n, std::string_view v)
    {
        if (pos > size())
            throw std::out_of_range("BasicString::replace");
        n = std::min(n, size() - pos);
        // Built aside, so v may be a view into this string; the old text stays intact until the
        // move assignment.
        BasicString result(data(), pos);
        result.append(v);
        result.append(data() + pos + n, size() - pos - n);
        *this = std::move(result);
        return *this;
    }

    void swap(BasicString& other) noexcept
    {
        // Exchanging the bytes works for either form and allocates nothing, but pointers into
        // in-place text then see the other string's characters.
        unsigned char tmp[sizeof(BasicString)];
        std::memcpy(tmp, static_cast<void*>(this), sizeof(BasicString));
        std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), sizeof(BasicString));
        std::memcpy(static_cast<void*>(&other), tmp, sizeof(BasicString));
    }

    // Searching, all with std::string's meaning.
    size_t find(std::string_view v, size_t pos = 0) const noexcept { return View().find(v, pos); }
    size_t find(char c, size_t pos = 0) const noexcept { return View().find(c, pos); }
    size_t find(const char* s, size_t pos = 0) const noexcept { return View().find(s, pos); }
    size_t rfind(std::string_view v, size_t pos = npos) const noexcept { return View().rfind(v, pos); }
    size_t rfind(char c, size_t pos = npos) const noexcept { return View().rfind(c, pos); }
    size_t rfind(const char* s, size_t pos = npos) const noexcept { return View().rfind(s, pos); }
    size_t find_first_of(std::string_view v, size_t pos = 0) const noexcept { return View().find_first_of(v, pos); }
    size_t find_first_of(char c, size_t pos = 0) const noexcept { return View().find_first_of(c, pos); }
    size_t find_last_of(std::string_view v, size_t pos = npos) const noexcept { return View().find_last_of(v, pos); }
    size_t find_last_of(char c, size_t pos = npos) const noexcept { return View().find_last_of(c, pos); }
    size_t find_first_not_of(std::string_view v, size_t pos = 0) const noexcept { return View().find_first_not_of(v, pos); }
    size_t find_last_not_of(std::string_view v, size_t pos = npos) const noexcept { return View().find_last_not_of(v, pos); }
    bool starts_with(std::string_view v) const noexcept { return View().starts_with(v); }
    bool starts_with(char c) const noexcept { return View().starts_with(c); }
    bool ends_with(std::string_view v) const noexcept { return View().ends_with(v); }
    bool ends_with(char c) const noexcept { return View().ends_with(c); }
    bool contains(std::string_view v) const noexcept { return View().find(v) != npos; }

    BasicString substr(size_t pos = 0, size_t n = npos) const
    {
        if (pos > size())
            throw std::out_of_range("BasicString::substr");
        return BasicString(data() + pos, std::min(n, size() - pos));
    }

    int compare(std::string_view v) const noexcept { return View().compare(v); }
    int compare(size_t pos, size_t n, std::string_view v) const { return View().substr(pos, n).compare(v); }

    friend bool operator==(const BasicString& a, std::string_view b) noexcept { return a.View() == b; }
    friend bool operator==(const BasicString& a, const char* b) noexcept { return a.View() == std::string_view(b); }
    template <MemoryLabel kOther>
    friend bool operator==(const BasicString& a, const BasicString<kOther>& b) noexcept
    {
        return a.View() == static_cast<std::string_view>(b);
    }
    // Bytes compare as unsigned, so characters from 0x80 up sort after ASCII, and a prefix sorts
    // before the longer string.
    friend std::strong_ordering operator<=>(const BasicString& a, std::string_view b) noexcept { return a.View() <=> b; }
    friend std::strong_ordering operator<=>(const BasicString& a, const char* b) noexcept { return a.View() <=> std::string_view(b); }
    template <MemoryLabel kOther>
    friend std::strong_ordering operator<=>(const BasicString& a, const BasicString<kOther>& b) noexcept
    {
        return a.View() <=> static_cast<std::string_view>(b);
    }

    friend BasicString operator+(const BasicString& a, std::string_view b) { return Concat(a, b); }
    friend BasicString operator+(const BasicString& a, const char* b) { return Concat(a, b); }
    friend BasicString operator+(const BasicString& a, char b) { return Concat(a, std::string_view(&b, 1)); }
    friend BasicString operator+(std::string_view a, const BasicString& b) { return Concat(a, b); }
    friend BasicString operator+(const char* a, const BasicString& b) { return Concat(a, b); }
    friend BasicString operator+(char a, const BasicString& b) { return Concat(std::string_view(&a, 1), b); }
    template <MemoryLabel kOther>
    friend BasicString operator+(const BasicString& a, const BasicString<kOther>& b) { return Concat(a, b); }
    // A temporary on the left is appended to and moved on, so a chain such as a + b + c makes one
    // new string and lets it grow.
    template <MemoryLabel kOther>
    friend BasicString operator+(BasicString&& a, const BasicString<kOther>& b) { return std::move(a.append(b)); }
    friend BasicString operator+(BasicString&& a, std::string_view b) { return std::move(a.append(b)); }
    friend BasicString operator+(BasicString&& a, const char* b) { return std::move(a.append(b)); }
    friend BasicString operator+(BasicString&& a, char b) { return std::move(a.append(&b, 1)); }

private:
    static_assert(sizeof(char*) == 8, "the layout assumes 64-bit words");
    // Bit 63 of the capacity word, free because allocated sizes stay far below it; it is also bit
    // 0x80 of byte 23.
    static constexpr size_t kLongFlag = size_t(1) << 63;

    std::string_view View() const noexcept { return std::string_view(data(), size()); }

    static BasicString Concat(std::string_view a, std::string_view b)
    {
        BasicString r;
        r.reserve(a.size() + b.size());
        r.append(a);
        r.append(b);
        return r;
    }

    // The last byte overlays the top byte of the capacity word (little endian).
    unsigned char LastByte() const noexcept { return reinterpret_cast<const unsigned char*>(this)[23]; }
    bool IsLong() const noexcept { return (LastByte() & 0x80) != 0; }
    char* ShortData() noexcept { return reinterpret_cast<char*>(this); }
    const char* ShortData() const noexcept { return reinterpret_cast<const char*>(this); }
    // Valid in short form only, where the byte is at most 22 and so never shows the flag.
    size_t ShortSize() const noexcept { return LastByte(); }
    size_t LongAllocatedBytes() const noexcept { return m_Cap & ~kLongFlag; }

    void SetShortSize(size_t n) noexcept { reinterpret_cast<unsigned char*>(this)[23] = static_cast<unsigned char>(n); }
    // All 24 bytes zero mean flag clear, length zero and a terminator at index 0. No block is
    // freed, so the object must own none or have handed it over.
    void SetShortEmpty() noexcept
    {
        m_Ptr = nullptr;
        m_Size = 0;
        m_Cap = 0;
    }
    // Keeps the current form and writes no terminator; callers place it themselves and stay within
    // the capacity.
    void SetSize(size_t n) noexcept
    {
        if (IsLong())
            m_Size = n;
        else
            SetShortSize(n);
    }
    void SetLong(char* block, size_t len, size_t allocatedBytes) noexcept
    {
        m_Ptr = block;
        m_Size = len;
        m_Cap = allocatedBytes | kLongFlag;
    }

    static char* AllocateBlock(size_t bytes)
    {
        void* p = AllocateLabelled(bytes, 16, kLabel, 0, __FILE__, __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<char*>(p);
    }
    // Does not reset the fields: the flag and the stale pointer stay, so every caller but the
    // destructor must set a new form at once, or the block would be freed twice.
    void FreeLong() noexcept
    {
        if (IsLong())
            FreeLabelledNoThrow(m_Ptr, kLabel);
    }

    // Bytes for a block that grows from the given capacity to hold at least need.
    static size_t GrowthBytes(size_t cap, size_t need) noexcept
    {
        if (cap >= 1073741799)
            return kMaxLength;
        // Doubling keeps the number of copies low when a string grows bit by bit. Capacity 22 and
        // a need of 23 ask for 44, rounded to 48 bytes; a need of 100 asks for 100, rounded to
        // 112.
        size_t request = std::max(2 * cap, need);
        if (request < kShortCapacity + 1)
            return kShortCapacity + 1;
        return (request + 1 + 15) & ~size_t(15);
    }

    // For constructors only, as it overwrites the fields without freeing. A block is sized to the
    // text, not doubled: 40 characters take 48 bytes.
    void InitFrom(const char* s, size_t n)
    {
        if (n <= kShortCapacity)
        {
            SetShortEmpty();
            std::memcpy(ShortData(), s, n);
            ShortData()[n] = '\0';
            SetShortSize(n);
            return;
        }
        if (n > kMaxLength)
            throw std::length_error("BasicString");
        size_t bytes = (n + 1 + 15) & ~size_t(15);
        char* block = AllocateBlock(bytes);
        std::memcpy(block, s, n);
        block[n] = '\0';
        SetLong(block, n, bytes);
    }

    // Called by assign() when n exceeds the capacity; unlike append() it does not carry the old
    // text over.
    void GrowAndReplace(size_t n, const char* s)
    {
        size_t cap = capacity();
        if (n - cap > 2147483630 - cap)
            throw std::length_error("BasicString::assign");
        size_t bytes = GrowthBytes(cap, n);
        char* block = AllocateBlock(bytes);
        std::memcpy(block, s, n);
        block[n] = '\0';
        FreeLong();
        SetLong(block, n, bytes);
    }

    // In short form these three words are raw text and a length byte, so read them only after
    // IsLong().
    char* m_Ptr;
    size_t m_Size;
    size_t m_Cap;
};

using EngineString = BasicString<kMemString>;
using TempString = BasicString<kMemTempAlloc>;

static_assert(sizeof(EngineString) == 24);

template <MemoryLabel kLabel>
struct std::hash<BasicString<kLabel>>
{
    // Hashes the text alone, so equal strings hash alike whatever their label or form.
    size_t operator()(const BasicString<kLabel>& s) const noexcept { return std::hash<std::string_view>()(s); }
};

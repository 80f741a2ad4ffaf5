#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// Open-addressing hash map. Free slots hold a copy of the "empty entry" (whose key
// is the empty marker) and erased slots hold the deleted marker key, so the table is
// one flat array of entries with no per-slot flags. Probing is triangular (the n-th
// probe steps n slots further), which visits every slot of a power-of-two table.
//
// Rules:
// - SetEmptyKey must be called before anything else; SetDeletedKey before any erase.
//   The marker keys can never be stored: inserting one is refused with an error,
//   looking one up finds nothing.
// - Bucket counts are powers of two of at least 32. An insertion that would take
//   the used slots (live + deleted) above half the buckets doubles the table; after
//   erasures, the next insertion first shrinks the table while fewer than a fifth of
//   the buckets are live.
// - Iterators and references stay valid across erase (erase never moves entries),
//   so `it = map.erase(it)` and `map.erase(it++)` both work inside a loop. Any
//   insertion may rehash and invalidates every iterator.
// - The key of an entry reached through an iterator must not be changed.
// - The table is allocated under the map's memory label (default STL), alignment 16.
template <class Key, class T, class HashFn = std::hash<Key>, class EqualKey = std::equal_to<Key>>
class DenseHashMap
{
public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<Key, T>;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using hasher = HashFn;
    using key_equal = EqualKey;
    using reference = value_type&;
    using const_reference = const value_type&;

    static constexpr size_type kMinBuckets = 32;
    static constexpr size_type kNoPosition = static_cast<size_type>(-1);
    static constexpr float kGrowFactor = 0.5f;
    static constexpr float kShrinkFactor = 0.2f;

    template <bool kConst>
    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DenseHashMap::value_type;
        using difference_type = ptrdiff_t;
        using pointer = std::conditional_t<kConst, const value_type*, value_type*>;
        using reference = std::conditional_t<kConst, const value_type&, value_type&>;
        using MapPointer = std::conditional_t<kConst, const DenseHashMap*, DenseHashMap*>;

        Iterator() = default;
        Iterator(MapPointer map, pointer position, bool skip) : m_Map(map), m_Position(position)
        {
            if (skip)
                SkipFree();
        }
        // iterator converts to const_iterator
        template <bool kOther, class = std::enable_if_t<kConst && !kOther>>
        Iterator(const Iterator<kOther>& other) : m_Map(other.m_Map), m_Position(other.m_Position)
        {
        }

        reference operator*() const { return *m_Position; }
        pointer operator->() const { return m_Position; }
        Iterator& operator++()
        {
            ++m_Position;
            SkipFree();
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_Position == b.m_Position; }
        friend bool operator!=(const Iterator& a, const Iterator& b) { return a.m_Position != b.m_Position; }

    private:
        friend class DenseHashMap;
        template <bool>
        friend class Iterator;

        void SkipFree()
        {
            pointer end = m_Map->m_Table + m_Map->m_BucketCount;
            while (m_Position != end && m_Map->IsFreeSlot(*m_Position))
                ++m_Position;
        }

        MapPointer m_Map = nullptr;
        pointer m_Position = nullptr;
    };

    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    explicit DenseHashMap(size_type expectedSize = 0, MemoryLabel label = kMemSTL, const HashFn& hash = HashFn(),
                          const EqualKey& equal = EqualKey())
        : m_Hash(hash), m_Equal(equal), m_BucketCount(InitialBuckets(expectedSize)), m_Label(label)
    {
        ResetThresholds();
    }

    // A copy holding the same entries in a table of at least minBuckets buckets (and
    // large enough for them); deleted slots are not carried over.
    DenseHashMap(const DenseHashMap& other, size_type minBuckets)
        : m_UseDeleted(other.m_UseDeleted), m_UseEmpty(other.m_UseEmpty), m_DeletedKey(other.m_DeletedKey),
          m_Hash(other.m_Hash), m_Equal(other.m_Equal), m_EmptyEntry(other.m_EmptyEntry),
          m_BucketCount(MinBuckets(other.size(), minBuckets)), m_Label(other.m_Label)
    {
        ResetThresholds();
        if (!m_UseEmpty)
            return;
        if (!AllocateTable(m_BucketCount))
            return;
        if (other.m_Table == nullptr)
            return;
        // A walk over the raw slots: the new table holds no deleted slots and has
        // empty ones left, so each entry goes to the first empty slot of its path.
        const size_type mask = m_BucketCount - 1;
        const bool skipDeleted = other.m_DeletedCount != 0;
        const value_type* end = other.m_Table + other.m_BucketCount;
        for (const value_type* slot = other.m_Table; slot != end; ++slot)
        {
            if (IsEmptyKey(slot->first) || (skipDeleted && m_Equal(slot->first, other.m_DeletedKey)))
                continue;
            size_type bucket = m_Hash(slot->first) & mask;
            for (size_type probe = 1; !IsEmptyKey(m_Table[bucket].first); ++probe)
                bucket = (bucket + probe) & mask;
            m_Table[bucket] = *slot;
            ++m_ElementCount;
        }
    }

    DenseHashMap(const DenseHashMap& other) : DenseHashMap(other, kMinBuckets) {}

    DenseHashMap(DenseHashMap&& other) noexcept
        : m_DeletedCount(other.m_DeletedCount), m_UseDeleted(other.m_UseDeleted), m_UseEmpty(other.m_UseEmpty),
          m_DeletedKey(std::move(other.m_DeletedKey)), m_Hash(std::move(other.m_Hash)),
          m_Equal(std::move(other.m_Equal)), m_EmptyEntry(other.m_EmptyEntry), m_Table(other.m_Table),
          m_BucketCount(other.m_BucketCount), m_ElementCount(other.m_ElementCount), m_Label(other.m_Label)
    {
        ResetThresholds();
        // The source keeps its markers and gets a fresh table on its next insertion.
        other.m_Table = nullptr;
        other.m_BucketCount = kMinBuckets;
        other.m_ElementCount = 0;
        other.m_DeletedCount = 0;
        other.ResetThresholds();
    }

    DenseHashMap& operator=(const DenseHashMap& other)
    {
        if (this != &other)
        {
            DenseHashMap copy(other);
            Swap(copy);
        }
        return *this;
    }

    DenseHashMap& operator=(DenseHashMap&& other) noexcept
    {
        if (this != &other)
        {
            DenseHashMap moved(std::move(other));
            Swap(moved);
        }
        return *this;
    }

    ~DenseHashMap() { FreeTable(); }

    // Markers ---------------------------------------------------------------------

    // Stores the entry copied into every free slot and allocates the table. Must
    // come first; the empty key cannot be changed later.
    void SetEmptyKey(const value_type& entry)
    {
        if (m_UseEmpty)
        {
            ErrorString("DenseHashMap: the empty key is already set and cannot be changed");
            return;
        }
        if (m_UseDeleted && m_Equal(entry.first, m_DeletedKey))
        {
            ErrorString("DenseHashMap: the empty key must differ from the deleted key");
            return;
        }
        m_UseEmpty = true;
        m_EmptyEntry = entry;
        AllocateTable(m_BucketCount);
    }
    void SetEmptyKey(const Key& key) { SetEmptyKey(value_type(key, T())); }

    // Squeezes out existing deleted slots first, so a new marker never meets old ones.
    void SetDeletedKey(const Key& key)
    {
        if (m_UseEmpty && m_Equal(key, m_EmptyEntry.first))
        {
            ErrorString("DenseHashMap: the deleted key must differ from the empty key");
            return;
        }
        if (find(key) != end())
        {
            ErrorString("DenseHashMap: the deleted key is held by a live entry");
            return;
        }
        if (m_DeletedCount > 0)
        {
            DenseHashMap squeezed(*this, 0);
            Swap(squeezed);
        }
        m_UseDeleted = true;
        m_DeletedKey = key;
    }

    bool IsMarkerKey(const Key& key) const
    {
        return (m_UseEmpty && m_Equal(key, m_EmptyEntry.first)) || (m_UseDeleted && m_Equal(key, m_DeletedKey));
    }
    const Key& GetEmptyKey() const { return m_EmptyEntry.first; }
    const Key& GetDeletedKey() const { return m_DeletedKey; }

    // Capacity --------------------------------------------------------------------

    size_type size() const { return m_ElementCount - m_DeletedCount; }
    bool empty() const { return size() == 0; }
    size_type bucket_count() const { return m_BucketCount; }
    // Live plus deleted slots: what the growth rule counts.
    size_type GetUsedSlotCount() const { return m_ElementCount; }
    size_type GetDeletedCount() const { return m_DeletedCount; }
    size_type GetGrowThreshold() const { return m_GrowThreshold; }
    size_type GetShrinkThreshold() const { return m_ShrinkThreshold; }
    bool IsShrinkPending() const { return m_ShrinkPending; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // Iteration -------------------------------------------------------------------

    iterator begin() { return m_Table ? iterator(this, m_Table, true) : end(); }
    iterator end() { return iterator(this, TableEnd(), false); }
    const_iterator begin() const { return m_Table ? const_iterator(this, m_Table, true) : end(); }
    const_iterator end() const { return const_iterator(this, TableEnd(), false); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Lookup ----------------------------------------------------------------------

    // Starts fetching the slot a look-up of the key probes first, every 64-byte line it
    // touches; nothing else changes.
    void Prefetch(const Key& key) const
    {
        if (m_Table == nullptr)
            return;
        const uintptr_t slot = reinterpret_cast<uintptr_t>(&m_Table[m_Hash(key) & (m_BucketCount - 1)]);
        const uintptr_t last = (slot + sizeof(value_type) - 1) & ~uintptr_t(63);
        for (uintptr_t line = slot & ~uintptr_t(63); line <= last; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line));
    }

    // (slot holding the key or kNoPosition, slot where it would go or kNoPosition).
    // The insert slot is the first deleted slot met on the probe path, else the empty
    // slot that ended it; kNoPosition when the table has no free slot at all.
    std::pair<size_type, size_type> FindPosition(const Key& key) const
    {
        if (m_Table == nullptr)
            return {kNoPosition, kNoPosition};
        const size_type mask = m_BucketCount - 1;
        size_type bucket = m_Hash(key) & mask;
        if (IsEmptyKey(m_Table[bucket].first))
            return {kNoPosition, bucket};
        if (m_DeletedCount != 0 || !HasEmptySlot())
            return FindPositionSlow(key, bucket);
        // No deleted slot to remember and an empty slot ends every probe path.
        for (size_type probe = 1;; ++probe)
        {
            if (m_Equal(m_Table[bucket].first, key))
                return {bucket, kNoPosition};
            bucket = (bucket + probe) & mask;
            if (IsEmptyKey(m_Table[bucket].first))
                return {kNoPosition, bucket};
        }
    }

    iterator find(const Key& key)
    {
        const size_type position = FindLive(key);
        return position == kNoPosition ? end() : iterator(this, m_Table + position, false);
    }
    const_iterator find(const Key& key) const
    {
        const size_type position = FindLive(key);
        return position == kNoPosition ? end() : const_iterator(this, m_Table + position, false);
    }
    size_type count(const Key& key) const { return FindLive(key) == kNoPosition ? 0 : 1; }
    bool contains(const Key& key) const { return FindLive(key) != kNoPosition; }

    // Insertion -------------------------------------------------------------------

    // Adds the entry unless its key is present; (entry, true) when added,
    // (existing entry, false) when present, (end, false) when refused.
    std::pair<iterator, bool> insert(const value_type& entry) { return InsertImpl(entry); }
    std::pair<iterator, bool> insert(value_type&& entry) { return InsertImpl(std::move(entry)); }

    template <class M>
    std::pair<iterator, bool> insert_or_assign(const Key& key, M&& value)
    {
        std::pair<iterator, bool> result = InsertImpl(value_type(key, T()));
        if (result.first != end())
            result.first->second = std::forward<M>(value);
        return result;
    }

    // The value of the key, default-constructed and inserted when absent. A marker
    // key cannot be stored: it is refused with an error and a reference to a spare
    // value (not part of the map) is returned.
    T& operator[](const Key& key)
    {
        std::pair<iterator, bool> result = InsertImpl(value_type(key, T()));
        if (result.first == end())
        {
            m_Spare = T();
            return m_Spare;
        }
        return result.first->second;
    }

    // Writes the entry without considering a resize. Callers call ResizeDelta(1)
    // first; on a full table the entry is refused.
    template <class V>
    std::pair<iterator, bool> InsertNoResize(V&& entry)
    {
        if (!CanStore(entry.first))
            return {end(), false};
        const std::pair<size_type, size_type> position = FindPosition(entry.first);
        if (position.first != kNoPosition)
            return {iterator(this, m_Table + position.first, false), false};
        return InsertAt(position.second, std::forward<V>(entry));
    }

    // Makes room for delta more entries (and at least minBuckets buckets): runs a
    // pending shrink, then doubles as needed. Returns whether the table was rebuilt.
    bool ResizeDelta(size_type delta, size_type minBuckets = 0)
    {
        // The common case first: nothing pending and room left.
        if (!m_ShrinkPending && minBuckets < m_BucketCount && m_ElementCount + delta <= m_GrowThreshold)
            return false;
        bool resized = false;
        if (m_ShrinkPending)
            resized = MaybeShrink();
        if (minBuckets < m_BucketCount && m_ElementCount + delta <= m_GrowThreshold)
            return resized;

        size_type wanted = MinBuckets(m_ElementCount + delta, minBuckets);
        if (wanted <= m_BucketCount)
            return resized;

        wanted = MinBuckets(m_ElementCount - m_DeletedCount + delta, minBuckets);
        return RebuildWithBuckets(wanted) || resized;
    }

    // Room for n entries without a rebuild.
    void reserve(size_type n)
    {
        if (n > size())
            ResizeDelta(n - size(), 0);
    }

    // Erasure ---------------------------------------------------------------------

    // Marks the slot deleted. The table shrinks, if at all, on the next insertion.
    size_type erase(const Key& key)
    {
        if (!m_UseDeleted)
        {
            ErrorString("DenseHashMap: erase needs a deleted key (SetDeletedKey)");
            return 0;
        }
        const size_type position = FindLive(key);
        if (position == kNoPosition)
            return 0;
        MarkDeleted(m_Table[position]);
        return 1;
    }

    // Erases the entry and returns the iterator to the next one.
    iterator erase(iterator it)
    {
        if (it == end())
            return it;
        if (!m_UseDeleted)
        {
            ErrorString("DenseHashMap: erase needs a deleted key (SetDeletedKey)");
            return ++it;
        }
        if (!IsFreeSlot(*it.m_Position))
            MarkDeleted(*it.m_Position);
        return ++it;
    }
    iterator erase(const_iterator it) { return erase(iterator(this, const_cast<value_type*>(it.m_Position), false)); }

    // Removes every entry and returns to the smallest table.
    void clear()
    {
        if (m_Table != nullptr && m_BucketCount != kMinBuckets)
        {
            FreeTable();
            m_BucketCount = kMinBuckets;
            AllocateTable(m_BucketCount);
        }
        else if (m_Table != nullptr)
        {
            for (size_type i = 0; i < m_BucketCount; ++i)
                m_Table[i] = m_EmptyEntry;
        }
        m_BucketCount = kMinBuckets;
        m_ElementCount = 0;
        m_DeletedCount = 0;
        ResetThresholds();
    }

    // Exchanges everything and recomputes both maps' thresholds.
    void Swap(DenseHashMap& other) noexcept
    {
        using std::swap;
        swap(m_DeletedCount, other.m_DeletedCount);
        swap(m_UseDeleted, other.m_UseDeleted);
        swap(m_UseEmpty, other.m_UseEmpty);
        swap(m_DeletedKey, other.m_DeletedKey);
        swap(m_Hash, other.m_Hash);
        swap(m_Equal, other.m_Equal);
        swap(m_EmptyEntry, other.m_EmptyEntry);
        swap(m_Table, other.m_Table);
        swap(m_BucketCount, other.m_BucketCount);
        swap(m_ElementCount, other.m_ElementCount);
        swap(m_Label, other.m_Label);
        ResetThresholds();
        other.ResetThresholds();
    }
    void swap(DenseHashMap& other) noexcept { Swap(other); }

private:
    static size_type InitialBuckets(size_type expectedSize)
    {
        size_type buckets = kMinBuckets;
        while (buckets < expectedSize && buckets <= std::numeric_limits<size_type>::max() / 4)
            buckets *= 2;
        return buckets;
    }

    // The smallest power of two >= 32 and >= minBuckets whose half exceeds count.
    static size_type MinBuckets(size_type count, size_type minBuckets)
    {
        size_type buckets = kMinBuckets;
        while ((buckets < minBuckets || static_cast<float>(count) >= static_cast<float>(buckets) * kGrowFactor) &&
               buckets <= std::numeric_limits<size_type>::max() / 4)
            buckets *= 2;
        return buckets;
    }

    void ResetThresholds()
    {
        m_ShrinkThreshold = static_cast<size_type>(static_cast<float>(m_BucketCount) * kShrinkFactor);
        m_GrowThreshold = static_cast<size_type>(static_cast<float>(m_BucketCount) * kGrowFactor);
        m_ShrinkPending = false;
    }

    bool MaybeShrink()
    {
        bool shrunk = false;
        const size_type live = size();
        if (live < m_ShrinkThreshold && m_BucketCount > kMinBuckets)
        {
            size_type buckets = m_BucketCount / 2;
            while (buckets > kMinBuckets && static_cast<float>(live) < static_cast<float>(buckets) * kShrinkFactor)
                buckets /= 2;
            shrunk = RebuildWithBuckets(buckets);
        }
        m_ShrinkPending = false;
        return shrunk;
    }

    bool RebuildWithBuckets(size_type buckets)
    {
        if (m_Table == nullptr)
        {
            // Nothing stored yet: only the size to allocate changes.
            m_BucketCount = buckets;
            ResetThresholds();
            return true;
        }
        // In place, as a copy into a table of that size would be: the same bucket
        // count, the entries in the same slots, no deleted slots.
        value_type* const oldTable = m_Table;
        const size_type oldBuckets = m_BucketCount;
        const bool skipDeleted = m_DeletedCount != 0;
        if (!AllocateTable(MinBuckets(size(), buckets)))
            return false; // out of memory: keep the current table
        value_type* const table = m_Table;
        const size_type mask = m_BucketCount - 1;
        const Key emptyKey = m_EmptyEntry.first;
        size_type live = 0;
        // The deleted test in or out of the loop as a constant, so that no flag is
        // reloaded per slot.
        auto moveEntries = [&](auto skipDeleted) {
            const Key deletedKey = m_DeletedKey;
            for (value_type *slot = oldTable, *end = oldTable + oldBuckets; slot != end; ++slot)
            {
                if (m_Equal(slot->first, emptyKey) || (skipDeleted && m_Equal(slot->first, deletedKey)))
                    continue;
                size_type bucket = m_Hash(slot->first) & mask;
                for (size_type probe = 1; !m_Equal(table[bucket].first, emptyKey); ++probe)
                    bucket = (bucket + probe) & mask;
                table[bucket] = std::move(*slot);
                ++live;
            }
        };
        if (skipDeleted)
            moveEntries(std::true_type());
        else
            moveEntries(std::false_type());
        for (size_type i = 0; i < oldBuckets; ++i)
            oldTable[i].~value_type();
        TALVO_FREE(m_Label, oldTable);
        m_ElementCount = live;
        m_DeletedCount = 0;
        ResetThresholds();
        return true;
    }

    bool AllocateTable(size_type buckets)
    {
        constexpr size_t kAlign = alignof(value_type) > 16 ? alignof(value_type) : 16;
        if (buckets > std::numeric_limits<size_t>::max() / sizeof(value_type))
            return false;
        void* memory = TALVO_MALLOC_ALIGNED(m_Label, buckets * sizeof(value_type), kAlign);
        if (memory == nullptr)
            return false;
        value_type* table = static_cast<value_type*>(memory);
        // From a local copy: the stores cannot alias it, so the fill runs as wide stores.
        const value_type empty = m_EmptyEntry;
        for (size_type i = 0; i < buckets; ++i)
            new (table + i) value_type(empty);
        m_Table = table;
        m_BucketCount = buckets;
        return true;
    }

    void FreeTable()
    {
        if (m_Table == nullptr)
            return;
        for (size_type i = 0; i < m_BucketCount; ++i)
            m_Table[i].~value_type();
        TALVO_FREE(m_Label, m_Table);
        m_Table = nullptr;
    }

    bool IsEmptyKey(const Key& key) const { return m_Equal(key, m_EmptyEntry.first); }
    // Deleted slots exist only after SetDeletedKey, so the count alone says whether
    // the marker can be there.
    bool IsDeletedSlot(const value_type& slot) const
    {
        return m_DeletedCount != 0 && m_Equal(slot.first, m_DeletedKey);
    }
    bool IsFreeSlot(const value_type& slot) const { return IsEmptyKey(slot.first) || IsDeletedSlot(slot); }

    // Both fields are read whether or not there is a table, so that a loop of
    // lookups can keep the end in a register.
    value_type* TableEnd() const
    {
        value_type* table = m_Table;
        const size_type buckets = m_BucketCount;
        return table != nullptr ? table + buckets : table;
    }

    // Whether some slot still holds the empty marker: then every probe path ends,
    // since triangular probing reaches every slot of a power-of-two table. Only a
    // table filled through InsertNoResize alone can lack one.
    bool HasEmptySlot() const { return m_ElementCount < m_BucketCount; }

    // The general probe: remembers the first deleted slot for insertion and stops
    // after visiting every slot.
    std::pair<size_type, size_type> FindPositionSlow(const Key& key, size_type bucket) const
    {
        const size_type mask = m_BucketCount - 1;
        const bool checkDeleted = m_UseDeleted && m_DeletedCount != 0;
        size_type firstDeleted = kNoPosition;
        for (size_type probe = 1; probe <= m_BucketCount; ++probe)
        {
            const Key& slotKey = m_Table[bucket].first;
            if (checkDeleted && m_Equal(slotKey, m_DeletedKey))
            {
                if (firstDeleted == kNoPosition)
                    firstDeleted = bucket;
            }
            else if (m_Equal(slotKey, key))
            {
                return {bucket, kNoPosition};
            }
            bucket = (bucket + probe) & mask;
            if (IsEmptyKey(m_Table[bucket].first))
                return {kNoPosition, firstDeleted != kNoPosition ? firstDeleted : bucket};
        }
        return {kNoPosition, firstDeleted};
    }

    // The lookup path: no insert slot to track. Without deleted slots no slot can
    // match the deleted marker, and the empty test comes first, so neither marker
    // key is ever found; with deleted slots the bounded path turns the deleted
    // marker away up front.
    size_type FindLive(const Key& key) const
    {
        // Every field is read up front, unconditionally, so that the compiler can
        // keep them out of a caller's loop of lookups.
        const size_type elements = m_ElementCount;
        const size_type deleted = m_DeletedCount;
        const size_type mask = m_BucketCount - 1;
        if (elements == deleted)
            return kNoPosition;
        size_type bucket = m_Hash(key) & mask;
        if (deleted != 0 || elements > mask)
            return FindLiveBounded(key, bucket);
        for (size_type probe = 1;; ++probe)
        {
            const Key& slotKey = m_Table[bucket].first;
            if (IsEmptyKey(slotKey))
                return kNoPosition;
            if (m_Equal(slotKey, key))
                return bucket;
            bucket = (bucket + probe) & mask;
        }
    }

    size_type FindLiveBounded(const Key& key, size_type bucket) const
    {
        if (m_UseDeleted && m_Equal(key, m_DeletedKey))
            return kNoPosition;
        const size_type mask = m_BucketCount - 1;
        for (size_type probe = 1; probe <= m_BucketCount; ++probe)
        {
            const Key& slotKey = m_Table[bucket].first;
            if (IsEmptyKey(slotKey))
                return kNoPosition;
            if (m_Equal(slotKey, key))
                return bucket;
            bucket = (bucket + probe) & mask;
        }
        return kNoPosition;
    }

    bool CanStore(const Key& key)
    {
        // A table exists only once the empty key is set.
        if (m_Table != nullptr)
        {
            if (!IsMarkerKey(key))
                return true;
            ErrorString("DenseHashMap: the empty or deleted marker key cannot be stored");
            return false;
        }
        if (!m_UseEmpty)
        {
            ErrorString("DenseHashMap: SetEmptyKey must be called before the map is used");
            return false;
        }
        if (IsMarkerKey(key))
        {
            ErrorString("DenseHashMap: the empty or deleted marker key cannot be stored");
            return false;
        }
        if (m_Table == nullptr && !AllocateTable(m_BucketCount))
            return false;
        return true;
    }

    template <class V>
    std::pair<iterator, bool> InsertImpl(V&& entry)
    {
        // The common case in one probe: a table without deleted slots or a pending
        // shrink, and room for one more below the growth threshold (so an empty
        // slot ends the path, and no rule asks for a rebuild).
        value_type* const table = m_Table;
        if (table != nullptr && m_DeletedCount == 0 && !m_ShrinkPending && m_ElementCount < m_GrowThreshold)
        {
            const Key emptyKey = m_EmptyEntry.first;
            const Key& key = entry.first;
            if (!m_Equal(key, emptyKey) && !(m_UseDeleted && m_Equal(key, m_DeletedKey)))
            {
                const size_type mask = m_BucketCount - 1;
                size_type bucket = m_Hash(key) & mask;
                value_type* slot = table + bucket;
                for (size_type probe = 1; !m_Equal(slot->first, emptyKey); ++probe)
                {
                    if (m_Equal(slot->first, key))
                        return {iterator(this, slot, false), false};
                    bucket = (bucket + probe) & mask;
                    slot = table + bucket;
                }
                // The empty slot that ended the path takes the entry.
                *slot = std::forward<V>(entry);
                ++m_ElementCount;
                return {iterator(this, slot, false), true};
            }
        }
        if (!CanStore(entry.first))
            return {end(), false};
        std::pair<size_type, size_type> position = FindPosition(entry.first);
        if (position.first != kNoPosition)
            return {iterator(this, m_Table + position.first, false), false};
        // Probe again only when the table was rebuilt.
        if (ResizeDelta(1))
            position = FindPosition(entry.first);
        return InsertAt(position.second, std::forward<V>(entry));
    }

    template <class V>
    std::pair<iterator, bool> InsertAt(size_type index, V&& entry)
    {
        if (index == kNoPosition)
        {
            ErrorString("DenseHashMap: the table is full");
            return {end(), false};
        }
        value_type& slot = m_Table[index];
        if (IsDeletedSlot(slot))
            --m_DeletedCount;
        else
            ++m_ElementCount;
        slot = std::forward<V>(entry);
        return {iterator(this, &slot, false), true};
    }

    void MarkDeleted(value_type& slot)
    {
        // The value is reset too, so that whatever it owned is released now.
        slot.first = m_DeletedKey;
        slot.second = m_EmptyEntry.second;
        ++m_DeletedCount;
        m_ShrinkPending = true;
    }

    size_type m_DeletedCount = 0;
    bool m_UseDeleted = false;
    bool m_UseEmpty = false;
    Key m_DeletedKey = Key();
    HashFn m_Hash;
    EqualKey m_Equal;
    value_type m_EmptyEntry = value_type();
    value_type* m_Table = nullptr;
    size_type m_BucketCount = kMinBuckets;
    size_type m_ElementCount = 0;
    size_type m_ShrinkThreshold = 0;
    size_type m_GrowThreshold = 0;
    bool m_ShrinkPending = false;
    MemoryLabel m_Label = kMemSTL;
    T m_Spare = T();
};

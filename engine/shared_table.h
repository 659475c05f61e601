// Read-only tables that depend only on the sample rate, or on nothing: built once per process and
// shared by every instance.
#pragma once

#include "engine/allocation.h"

#include <mutex>
#include <new>

namespace talvo {

// One table per key (a sample rate, or a single key for a table that depends on nothing), shared
// by every holder in the process. The first acquire of a key builds its table, the last release
// frees it. Both take a lock, so that instances may be made and destroyed on several threads at
// once, and acquire may allocate: neither belongs on the audio thread. Reading a table held needs
// no lock: it is written only before acquire hands it out.
//
// Table is plain data with a member `key` (of type Table::Key) and `void fill()`, which computes
// the entries for `key`.
template <class Table> class SharedTable {
public:
    using Key = typename Table::Key;

    // Null when the table had to be built and its allocation failed.
    static const Table* acquire(Key key) noexcept {
        std::lock_guard<std::mutex> guard(mutex_);
        for (Entry* entry = entries_; entry; entry = entry->next)
            if (entry->table.key == key) {
                ++entry->holders;
                return &entry->table;
            }
        void* block = engineAllocate(sizeof(Entry));
        if (!block)
            return nullptr;
        Entry* entry = new (block) Entry();
        entry->table.key = key;
        entry->table.fill();
        entry->holders = 1;
        entry->next = entries_;
        entries_ = entry;
        return &entry->table;
    }

    // Null is ignored.
    static void release(const Table* table) noexcept {
        if (!table)
            return;
        std::lock_guard<std::mutex> guard(mutex_);
        for (Entry** link = &entries_; *link; link = &(*link)->next)
            if (&(*link)->table == table) {
                Entry* entry = *link;
                if (--entry->holders == 0) {
                    *link = entry->next;
                    entry->~Entry();
                    engineFree(entry);
                }
                return;
            }
    }

private:
    struct Entry {
        Table table;
        int holders = 0;
        Entry* next = nullptr;
    };
    // Constant-initialised: usable whatever the order in which static objects are made.
    static inline std::mutex mutex_;
    static inline Entry* entries_ = nullptr;
};

} // namespace talvo

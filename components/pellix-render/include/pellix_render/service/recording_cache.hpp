#pragma once

// One per-recording cache of the render service. Every cache follows the same discipline:
//  - the mutex is held for one lookup or one insertion, never while a value is built (a file read,
//    a track parsed, the media module called), so a slow build for one recording never blocks
//    lookups for others;
//  - a miss is built without the lock; two callers that miss together both build, and the later
//    insertion replaces the earlier one, while callers holding the earlier value keep it;
//  - a failed build is returned and leaves the cache as it was, so the next call builds again; a
//    build may also say that its value serves only this call (Keep::ThisCallOnly);
//  - values are immutable and shared: a hit hands out a new reference, never a copy; entries are
//    never removed.
// The name ("voice cache") says which cache a report is about. Nothing run under the lock can leave
// the map half changed (an insertion that throws changes nothing), so the mutex needs no poisoning.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pellix_core/domain/recording.hpp"
#include "pellix_core/result.hpp"

namespace pellix_render::service {

using pellix_core::domain::recording::RecordingId;

struct RecordingIdHash {
    std::size_t operator()(const RecordingId& id) const noexcept
    {
        // Version-4 ids are random: eight of their bytes are as good a hash as any.
        std::size_t hash = 0;
        for (std::size_t index = 0; index < sizeof(std::size_t); ++index)
            hash = (hash << 8) | id.uuid().bytes()[index];
        return hash;
    }
};

enum class Keep {
    Cache,
    // Handed to this caller only: the next call builds again.
    ThisCallOnly,
};

template <class T>
struct Built {
    T value;
    Keep keep = Keep::Cache;
};

template <class T>
class RecordingCache {
public:
    using Value = std::shared_ptr<const T>;

    explicit RecordingCache(std::string_view name)
        : m_name(name)
    {
    }
    RecordingCache(const RecordingCache&) = delete;
    RecordingCache& operator=(const RecordingCache&) = delete;

    std::string_view name() const { return m_name; }

    // Null on a miss.
    Value find(const RecordingId& id) const
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(id);
        return found == m_entries.end() ? nullptr : found->second;
    }

    // Stores `value` under `id`, replacing what is there.
    void insert(const RecordingId& id, Value value)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.insert_or_assign(id, std::move(value));
    }

    // The cached value, else what `build` (a callable giving Result<Built<T>>) makes, stored unless
    // it keeps for this call only.
    template <class Build>
    pellix_core::Result<Value> get_or_build(const RecordingId& id, Build&& build)
    {
        if (Value cached = find(id))
            return cached;
        Built<T> built = PELLIX_TRY(std::invoke(std::forward<Build>(build)));
        auto value = std::make_shared<const T>(std::move(built.value));
        if (built.keep == Keep::Cache)
            insert(id, value);
        return value;
    }

private:
    std::string_view m_name;
    mutable std::mutex m_mutex;
    std::unordered_map<RecordingId, Value, RecordingIdHash> m_entries; // guarded by m_mutex
};

} // namespace pellix_render::service

#pragma once

#include <map>
#include <mutex>

namespace lv {

// A process-wide key/value store: every instantiation is one independent map with its own
// mutex, reachable from anywhere without passing an object around.
// set() inserts only when the key is absent; overwrite by remove() followed by set().
template <typename Key, typename Value, typename Map = std::map<Key, Value>> class global_storage
{
public:
    global_storage() = delete;

    static void set(const Key& key, const Value& value)
    {
        std::lock_guard<std::mutex> guard(lock());
        data().emplace(key, value);
    }

    static Value get(const Key& key, Value default_value)
    {
        std::lock_guard<std::mutex> guard(lock());
        const Map& map = data();
        const auto found = map.find(key);
        if (found == map.end())
            return default_value;
        return found->second;
    }

    static void remove(const Key& key)
    {
        std::lock_guard<std::mutex> guard(lock());
        data().erase(key);
    }

    // The instantiation's map and mutex, created on first use. Hold lock() while touching data().
    static Map& data()
    {
        static Map map;
        return map;
    }

    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
};

} // namespace lv

// In-memory stand-in for the registry until the file-backed one lands; weak,
// so the real definitions win wherever both are linked.
#include "platform/registry/Registry.h"

#include <map>
#include <mutex>
#include <variant>

namespace zedra::plat {

namespace {
using Value = std::variant<uint32_t, std::string, std::vector<uint8_t>>;
using Store = std::map<std::pair<int, std::string>, std::map<std::string, Value>>;
// Guards the whole store. It is not recursive, so a function that holds it must not call another
// one here that takes it.
std::mutex g_lock;
// Built on the first call, so it is ready even for callers that run during static initialisation.
// The reference is only valid to use while g_lock is held.
Store& store()
{
    static Store s;
    return s;
}
// Copies the value out while the lock is held, so the caller's result is unaffected by later
// writes or deletes.
template <class T> std::optional<T> readValue(Hive h, const std::string& key, const std::string& name)
{
    std::lock_guard lk(g_lock);
    auto k = store().find({int(h), key});
    if (k == store().end())
        return std::nullopt;
    auto v = k->second.find(name);
    // The type has to match exactly: a value written as a string reads as absent through
    // regReadDword. Without this test std::get would throw on a mismatch.
    if (v == k->second.end() || !std::holds_alternative<T>(v->second))
        return std::nullopt;
    return std::get<T>(v->second);
}
// T is deduced from the argument and so picks the stored type that readValue later tests for.
template <class T> bool writeValue(Hive h, const std::string& key, const std::string& name, T value)
{
    std::lock_guard lk(g_lock);
    // Creates the key and the name when they are new. An existing value is replaced together with
    // its type, so a DWORD can become a string.
    store()[{int(h), key}][name] = std::move(value);
    return true;
}
} // namespace

#define ZWEAK __attribute__((weak))
ZWEAK std::optional<uint32_t> regReadDword(Hive h, const std::string& k, const std::string& n) { return readValue<uint32_t>(h, k, n); }
ZWEAK std::optional<std::string> regReadString(Hive h, const std::string& k, const std::string& n) { return readValue<std::string>(h, k, n); }
ZWEAK std::optional<std::vector<uint8_t>> regReadBinary(Hive h, const std::string& k, const std::string& n) { return readValue<std::vector<uint8_t>>(h, k, n); }
ZWEAK bool regWriteDword(Hive h, const std::string& k, const std::string& n, uint32_t v) { return writeValue(h, k, n, v); }
ZWEAK bool regWriteString(Hive h, const std::string& k, const std::string& n, const std::string& v) { return writeValue(h, k, n, v); }
ZWEAK bool regWriteBinary(Hive h, const std::string& k, const std::string& n, const std::vector<uint8_t>& v) { return writeValue(h, k, n, v); }

ZWEAK bool regDeleteValue(Hive h, const std::string& k, const std::string& n)
{
    std::lock_guard lk(g_lock);
    auto it = store().find({int(h), k});
    // Erasing the last value leaves the key in the map with no values, so a later regDeleteKey
    // still finds it and returns true.
    return it != store().end() && it->second.erase(n) > 0;
}
ZWEAK bool regDeleteKey(Hive h, const std::string& k)
{
    std::lock_guard lk(g_lock);
    bool any = false;
    for (auto it = store().begin(); it != store().end();) {
        // The added backslash keeps the match to real descendants: deleting "A" also removes "A\B"
        // but leaves "AB".
        if (it->first.first == int(h) && (it->first.second == k || it->first.second.rfind(k + "\\", 0) == 0)) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = store().erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}
ZWEAK std::vector<std::string> regValueNames(Hive h, const std::string& k)
{
    std::lock_guard lk(g_lock);
    std::vector<std::string> names;
    if (auto it = store().find({int(h), k}); it != store().end())
        for (auto& [n, v] : it->second)
            names.push_back(n);
    return names;
}
ZWEAK std::vector<std::string> regSubKeys(Hive, const std::string&) { return {}; }

} // namespace zedra::plat

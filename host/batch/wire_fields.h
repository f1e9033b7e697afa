// The fields of the messages between the parent and its workers: numbers in
// the machine's own byte order (both ends are the same program) and strings
// after their length. A reader that runs past the message's end stops being
// ok and gives empty fields, so a message cut short is refused, never read
// beyond.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace ptx::host::wire {

inline void put_u32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); }
inline void put_u64(std::string& s, uint64_t v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); }
inline void put_str(std::string& s, const std::string& v) {
    put_u32(s, static_cast<uint32_t>(v.size()));
    s += v;
}

struct Reader {
    const std::string& s;
    std::size_t at = 0;
    bool ok = true;

    template <class T>
    T get() {
        T v{};
        if (!ok || sizeof v > s.size() - at) {
            ok = false;
            return v;
        }
        std::memcpy(&v, s.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    uint32_t u32() { return get<uint32_t>(); }
    std::string str() {
        const uint32_t n = u32();
        if (!ok || n > s.size() - at) {
            ok = false;
            return {};
        }
        std::string v = s.substr(at, n);
        at += n;
        return v;
    }
};

}  // namespace ptx::host::wire

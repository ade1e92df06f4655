#pragma once

// A number that is not finite is written to JSON as null, and null does not read back as a
// number: a file holding one could not be read again. Files are checked before they are written.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellix_core/json/codec.hpp"

namespace pellix_storage::file {

// Takes the calls a record's writer makes and remembers where the first non-finite number was:
// the keys leading to it, joined by ".", array positions left out ("defaultStyle.camera.size").
class FiniteNumberCheck {
public:
    void null() { }
    void boolean(bool) { }
    void integer(std::uint64_t) { }
    void integer(std::int64_t) { }
    void floating(double value) { check(std::isfinite(value)); }
    void floating(float value) { check(std::isfinite(value)); }
    void string(std::string_view) { }

    void begin_array() { m_keys.push_back({false, {}}); }
    void end_array() { m_keys.pop_back(); }
    void begin_object() { m_keys.push_back({true, {}}); }
    void key(std::string_view name) { m_keys.back().name = name; }
    void end_object() { m_keys.pop_back(); }

    const std::optional<std::string>& first_non_finite() const { return m_found; }

private:
    struct Level {
        bool object;
        std::string name;
    };

    void check(bool finite)
    {
        if (finite || m_found)
            return;
        std::string path;
        for (const Level& level : m_keys) {
            if (!level.object)
                continue;
            if (!path.empty())
                path.push_back('.');
            path.append(level.name);
        }
        m_found = std::move(path);
    }

    std::vector<Level> m_keys;
    std::optional<std::string> m_found;
};

// Where in `value` the first number that is not finite is, by its JSON keys; nothing when every
// number is finite.
template <class T>
std::optional<std::string> first_non_finite(const T& value)
{
    FiniteNumberCheck check;
    pellix_core::json::Codec<T>::write(check, value);
    return check.first_non_finite();
}

} // namespace pellix_storage::file

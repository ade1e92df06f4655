#pragma once

// Sets or removes one environment variable for the life of the object and restores it after.
// Each CTest test runs in a process of its own, so nothing leaks into other tests even on a crash.

#include <cstdlib>
#include <optional>
#include <string>

namespace pellix_testing {

class ScopedEnvironment {
public:
    // `value` none removes the variable.
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : m_name(std::move(name))
    {
        if (const char* old = std::getenv(m_name.c_str()))
            m_old = old;
        apply(value);
    }
    ~ScopedEnvironment() { apply(m_old); }

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<std::string>& value) const
    {
        if (value)
            setenv(m_name.c_str(), value->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace pellix_testing

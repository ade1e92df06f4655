#pragma once

// Structured logging: a level, a target named after the module ("pellix_storage::settings"), a
// short lower-case message and named fields. Records pass the filter and go to the installed
// sinks; by default one that writes through spdlog to standard error. Safe from any thread.
//
//   log::warn("pellix_storage::settings", "settings file is invalid; using defaults", {{"err", error.display()}});

#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellix_core::log {

enum class Level { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);

struct Field {
    std::string key;
    std::string value;
};

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
    std::span<const Field> fields;
};

class Sink {
public:
    virtual ~Sink() = default;
    // Called from the logging thread, one record at a time.
    virtual void write(const Record& record) = 0;
};

// "info,pellix=debug": a default level, then target prefixes with their own level; the longest
// matching prefix wins. The level "off" lets nothing through. An entry that does not parse is
// ignored. Returns false when one was.
bool set_filter(std::string_view filter);
bool enabled(Level level, std::string_view target);

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {})
{
    write(Level::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {})
{
    write(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {})
{
    write(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {})
{
    write(Level::Error, target, message, fields);
}

// Replaces the sink every record goes to first, standard error until then; null drops it. The
// application puts its log file there once at start.
void set_primary_sink(std::shared_ptr<Sink> sink);

// Adds a sink for as long as the guard lives.
class ScopedSink {
public:
    explicit ScopedSink(std::shared_ptr<Sink> sink);
    ~ScopedSink();
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    std::shared_ptr<Sink> m_sink;
};

// Keeps every record it is given, for tests.
class CaptureSink final : public Sink {
public:
    struct Captured {
        Level level;
        std::string target;
        std::string message;
        std::vector<Field> fields;

        // The value of a field, or empty.
        std::string field(std::string_view key) const;
    };

    void write(const Record& record) override;
    std::vector<Captured> records() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Captured> m_records;
};

} // namespace pellix_core::log

/*
 * Filters log records by level and target, then passes them to sinks. The free functions forward
 * to one process-wide dispatcher, which keeps the filter and the sinks behind a reader-writer
 * lock. A record that passes the filter goes to the primary sink first and then to the scoped
 * ones, which stay registered through the lifetime of their ScopedSink. Fields travel as a span
 * over the caller's initializer list, so a sink that keeps a record has to copy them, as
 * CaptureSink does.
 */
#include "pellix_core/log/log.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <mutex>
#include <shared_mutex>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace pellix_core::log {
namespace {

// The least severe level a directive lets through; `off` lies above every level.
using Threshold = int;
constexpr Threshold off = static_cast<Threshold>(Level::Error) + 1;

struct Directive {
    std::string prefix;
    Threshold threshold;
};

// The match is exact and case-sensitive: "warn" is found, "WARN" gives nullopt, which set_filter
// reports as not understood.
std::optional<Threshold> parse_level(std::string_view text)
{
    constexpr std::array<std::pair<std::string_view, Threshold>, 6> names{{
        {"trace", static_cast<Threshold>(Level::Trace)},
        {"debug", static_cast<Threshold>(Level::Debug)},
        {"info", static_cast<Threshold>(Level::Info)},
        {"warn", static_cast<Threshold>(Level::Warn)},
        {"error", static_cast<Threshold>(Level::Error)},
        {"off", off},
    }};
    for (const auto& [name, threshold] : names) {
        if (name == text)
            return threshold;
    }
    return std::nullopt;
}

// Writes through spdlog, one logger per target, fields after the message as key=value.
class StandardErrorSink final : public Sink {
public:
    StandardErrorSink()
    {
        if (std::getenv("NO_COLOR"))
            m_output = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        else
            m_output = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    }

    void write(const Record& record) override
    {
        std::string line(record.message);
        for (const Field& field : record.fields)
            line.append(" ").append(field.key).append("=").append(field.value);
        // The finished line goes in without format arguments, so braces in a message or value are
        // printed as they are.
        logger(record.target).log(spd_level(record.level), line);
    }

private:
    static spdlog::level::level_enum spd_level(Level level)
    {
        // Indexed by the numeric value of Level, so the order must follow its enumerators from
        // zero.
        constexpr std::array<spdlog::level::level_enum, 5> levels{
            spdlog::level::trace, spdlog::level::debug, spdlog::level::info, spdlog::level::warn, spdlog::level::err};
        return levels[static_cast<std::size_t>(level)];
    }

    // Makes a target's logger on first use. The returned reference outlives the lock because
    // entries are never erased from the map.
    spdlog::logger& logger(std::string_view target)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_loggers.find(target);
        if (found == m_loggers.end()) {
            auto made = std::make_shared<spdlog::logger>(std::string(target), m_output);
            // An spdlog logger starts at info and would drop the debug and trace records that the
            // dispatcher has already let through.
            made->set_level(spdlog::level::trace);
            found = m_loggers.emplace(std::string(target), std::move(made)).first;
        }
        return *found->second;
    }

    std::mutex m_mutex;
    // Shared by all loggers; the _mt sinks lock internally, so lines from different targets do not
    // mix.
    spdlog::sink_ptr m_output;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> m_loggers;
};

class Dispatcher {
public:
    static Dispatcher& instance()
    {
        static Dispatcher dispatcher;
        return dispatcher;
    }

    // Replaces the whole filter, the built-in directive included. For "warn,pellix=debug,loud" the
    // fallback becomes warn, targets starting with "pellix" get debug, and "loud" is skipped but
    // makes the result false. A later bare level overrides an earlier one, while of two directives
    // with the same prefix the first wins, as the sort is stable.
    bool set_filter(std::string_view filter)
    {
        Threshold fallback = static_cast<Threshold>(Level::Info);
        std::vector<Directive> directives;
        bool understood = true;
        while (!filter.empty()) {
            std::size_t comma = filter.find(',');
            std::string_view entry = filter.substr(0, comma);
            // Without the npos case, comma + 1 would wrap to 0 and the same entry would be parsed
            // forever.
            filter = comma == std::string_view::npos ? std::string_view() : filter.substr(comma + 1);
            if (entry.empty())
                continue;
            std::size_t equals = entry.find('=');
            auto level = parse_level(equals == std::string_view::npos ? entry : entry.substr(equals + 1));
            if (!level) {
                understood = false;
                continue;
            }
            if (equals == std::string_view::npos)
                fallback = *level;
            else
                directives.push_back({std::string(entry.substr(0, equals)), *level});
        }
        // Longest prefixes first, so the first match is the most specific.
        std::ranges::stable_sort(directives, std::greater{}, [](const Directive& d) { return d.prefix.size(); });
        // Taken only after parsing, so readers wait briefly and see fallback and directives change
        // together.
        std::unique_lock lock(m_mutex);
        m_fallback = fallback;
        m_directives = std::move(directives);
        return understood;
    }

    bool enabled(Level level, std::string_view target) const
    {
        std::shared_lock lock(m_mutex);
        // The first matching prefix decides, even when it rejects the record; the fallback serves
        // only targets that match none.
        for (const Directive& directive : m_directives) {
            if (target.starts_with(directive.prefix))
                return static_cast<Threshold>(level) >= directive.threshold;
        }
        return static_cast<Threshold>(level) >= m_fallback;
    }

    void write(const Record& record)
    {
        std::shared_ptr<Sink> primary;
        std::vector<std::shared_ptr<Sink>> sinks;
        {
            // The pointers are copied so that sinks run without the lock: a sink may itself log or
            // change the sinks without deadlock, and one removed meanwhile stays alive until its
            // write ends.
            std::shared_lock lock(m_mutex);
            primary = m_primary;
            sinks = m_sinks;
        }
        if (primary)
            primary->write(record);
        for (const auto& sink : sinks)
            sink->write(record);
    }

    void set_primary(std::shared_ptr<Sink> sink)
    {
        std::unique_lock lock(m_mutex);
        m_primary = std::move(sink);
    }

    void add(std::shared_ptr<Sink> sink)
    {
        std::unique_lock lock(m_mutex);
        m_sinks.push_back(std::move(sink));
    }

    void remove(const std::shared_ptr<Sink>& sink)
    {
        std::unique_lock lock(m_mutex);
        std::erase(m_sinks, sink);
    }

private:
    Dispatcher() : m_primary(std::make_shared<StandardErrorSink>()) {}

    mutable std::shared_mutex m_mutex;
    Threshold m_fallback = static_cast<Threshold>(Level::Info);
    // In force until set_filter is called: debug for targets starting with "pellix", info for the
    // rest.
    std::vector<Directive> m_directives{{"pellix", static_cast<Threshold>(Level::Debug)}};
    std::shared_ptr<Sink> m_primary; // null: records go to the scoped sinks alone
    std::vector<std::shared_ptr<Sink>> m_sinks;
};

} // namespace

std::string_view level_name(Level level)
{
    constexpr std::array<std::string_view, 5> names{"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    return names[static_cast<std::size_t>(level)];
}

bool set_filter(std::string_view filter) { return Dispatcher::instance().set_filter(filter); }

bool enabled(Level level, std::string_view target) { return Dispatcher::instance().enabled(level, target); }

void set_primary_sink(std::shared_ptr<Sink> sink) { Dispatcher::instance().set_primary(std::move(sink)); }

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields)
{
    if (!enabled(level, target))
        return;
    Dispatcher::instance().write({level, target, message, std::span<const Field>(fields.begin(), fields.size())});
}

ScopedSink::ScopedSink(std::shared_ptr<Sink> sink) : m_sink(std::move(sink)) { Dispatcher::instance().add(m_sink); }

ScopedSink::~ScopedSink() { Dispatcher::instance().remove(m_sink); }

// Returns the first field with that key; a missing key and an empty value look the same.
std::string CaptureSink::Captured::field(std::string_view key) const
{
    for (const Field& entry : fields) {
        if (entry.key == key)
            return entry.value;
    }
    return {};
}

void CaptureSink::write(const Record& record)
{
    std::lock_guard lock(m_mutex);
    m_records.push_back({record.level, std::string(record.target), std::string(record.message),
        std::vector<Field>(record.fields.begin(), record.fields.end())});
}

std::vector<CaptureSink::Captured> CaptureSink::records() const
{
    // The copy is made under the lock, so callers can walk it while other threads keep logging.
    std::lock_guard lock(m_mutex);
    return m_records;
}

} // namespace pellix_core::log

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

struct Directive {
    std::string prefix;
    Level level;
};

std::optional<Level> parse_level(std::string_view text)
{
    constexpr std::array<std::pair<std::string_view, Level>, 5> names{{
        {"trace", Level::Trace},
        {"debug", Level::Debug},
        {"info", Level::Info},
        {"warn", Level::Warn},
        {"error", Level::Error},
    }};
    for (const auto& [name, level] : names) {
        if (name == text)
            return level;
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
        logger(record.target).log(spd_level(record.level), line);
    }

private:
    static spdlog::level::level_enum spd_level(Level level)
    {
        constexpr std::array<spdlog::level::level_enum, 5> levels{
            spdlog::level::trace, spdlog::level::debug, spdlog::level::info, spdlog::level::warn, spdlog::level::err};
        return levels[static_cast<std::size_t>(level)];
    }

    spdlog::logger& logger(std::string_view target)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_loggers.find(target);
        if (found == m_loggers.end()) {
            auto made = std::make_shared<spdlog::logger>(std::string(target), m_output);
            made->set_level(spdlog::level::trace);
            found = m_loggers.emplace(std::string(target), std::move(made)).first;
        }
        return *found->second;
    }

    std::mutex m_mutex;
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

    bool set_filter(std::string_view filter)
    {
        Level fallback = Level::Info;
        std::vector<Directive> directives;
        bool understood = true;
        while (!filter.empty()) {
            std::size_t comma = filter.find(',');
            std::string_view entry = filter.substr(0, comma);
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
        std::unique_lock lock(m_mutex);
        m_fallback = fallback;
        m_directives = std::move(directives);
        return understood;
    }

    bool enabled(Level level, std::string_view target) const
    {
        std::shared_lock lock(m_mutex);
        for (const Directive& directive : m_directives) {
            if (target.starts_with(directive.prefix))
                return level >= directive.level;
        }
        return level >= m_fallback;
    }

    void write(const Record& record)
    {
        std::vector<std::shared_ptr<Sink>> sinks;
        {
            std::shared_lock lock(m_mutex);
            sinks = m_sinks;
        }
        for (const auto& sink : sinks)
            sink->write(record);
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
    Dispatcher() : m_sinks{std::make_shared<StandardErrorSink>()} {}

    mutable std::shared_mutex m_mutex;
    Level m_fallback = Level::Info;
    std::vector<Directive> m_directives{{"pellix", Level::Debug}};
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

void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields)
{
    if (!enabled(level, target))
        return;
    Dispatcher::instance().write({level, target, message, std::span<const Field>(fields.begin(), fields.size())});
}

ScopedSink::ScopedSink(std::shared_ptr<Sink> sink) : m_sink(std::move(sink)) { Dispatcher::instance().add(m_sink); }

ScopedSink::~ScopedSink() { Dispatcher::instance().remove(m_sink); }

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
    std::lock_guard lock(m_mutex);
    return m_records;
}

} // namespace pellix_core::log

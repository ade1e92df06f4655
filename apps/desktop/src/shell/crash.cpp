#include "shell/crash.hpp"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

namespace pellix_desktop_lib::shell {
namespace {

// Read by the signal handler, so plain storage set before any thread starts.
char g_log_path[4096] = {};
int g_signal_descriptor = -1;
long g_utc_offset = 0;

constexpr std::size_t name_capacity = 128;
thread_local char t_name[name_capacity] = {};
thread_local bool t_panicking = false;

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm); no library calls, so the
// signal handler may use it.
void civil_from_days(std::int64_t days, int& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2));
}

// Writes `value` as `width` digits at `out`; returns the end.
char* put_digits(char* out, std::uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Async-signal-safe form of local_rfc3339 into `out` (at least 40 bytes); returns the end.
char* put_local_time(char* out, std::int64_t seconds, std::uint32_t nanoseconds, long offset)
{
    const std::int64_t local = seconds + offset;
    std::int64_t days = local / 86400;
    std::int64_t of_day = local % 86400;
    if (of_day < 0) {
        of_day += 86400;
        --days;
    }
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civil_from_days(days, year, month, day);
    out = put_digits(out, static_cast<std::uint64_t>(year), 4);
    *out++ = '-';
    out = put_digits(out, month, 2);
    *out++ = '-';
    out = put_digits(out, day, 2);
    *out++ = 'T';
    out = put_digits(out, static_cast<std::uint64_t>(of_day / 3600), 2);
    *out++ = ':';
    out = put_digits(out, static_cast<std::uint64_t>(of_day / 60 % 60), 2);
    *out++ = ':';
    out = put_digits(out, static_cast<std::uint64_t>(of_day % 60), 2);
    if (nanoseconds != 0) {
        *out++ = '.';
        if (nanoseconds % 1'000'000 == 0)
            out = put_digits(out, nanoseconds / 1'000'000, 3);
        else if (nanoseconds % 1000 == 0)
            out = put_digits(out, nanoseconds / 1000, 6);
        else
            out = put_digits(out, nanoseconds, 9);
    }
    if (offset == 0) {
        *out++ = 'Z';
        return out;
    }
    const long magnitude = offset < 0 ? -offset : offset;
    *out++ = offset < 0 ? '-' : '+';
    out = put_digits(out, static_cast<std::uint64_t>(magnitude / 3600), 2);
    *out++ = ':';
    return put_digits(out, static_cast<std::uint64_t>(magnitude / 60 % 60), 2);
}

std::string now_local()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    localtime_r(&now.tv_sec, &parts);
    return local_rfc3339(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec), parts.tm_gmtoff);
}

std::string demangled(std::string_view symbol)
{
    // glibc writes "file(mangled+0x1f) [0x...]".
    const std::size_t open = symbol.find('(');
    const std::size_t plus = symbol.find('+', open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1)
        return std::string(symbol);
    const std::string mangled(symbol.substr(open + 1, plus - open - 1));
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name)
        return std::string(symbol);
    return std::string(symbol.substr(0, open + 1)) + name.get() + std::string(symbol.substr(plus));
}

std::string backtrace_text()
{
    std::array<void*, 64> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count), &std::free);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += fmt::format("{:4}: {}\n", i, symbols ? demangled(symbols.get()[i]) : std::string("?"));
    return text;
}

void append_whole(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The crash log's entry through a handle of its own, then the message on standard error.
void record_panic(std::string_view description)
{
    t_panicking = true;
    const std::string name = thread_name();
    std::string entry = fmt::format("{} PANIC on thread '{}': {}\n{}", now_local(), name, description, backtrace_text());
    if (!entry.ends_with('\n'))
        entry.push_back('\n');
    if (g_log_path[0] != '\0') {
        const int descriptor = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            append_whole(descriptor, entry);
            ::close(descriptor);
        }
    }
    append_whole(STDERR_FILENO, fmt::format("thread '{}' {}\n", name, description));
}

std::string description(std::source_location where, std::string_view message)
{
    return fmt::format("panicked at {}:{}:{}:\n{}", where.file_name(), where.line(), where.column(), message);
}

std::string current_exception_text()
{
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& error) {
        return fmt::format("uncaught exception: {}", error.what());
    } catch (...) {
        return "uncaught exception of an unknown type";
    }
}

void on_terminate()
{
    if (!t_panicking && std::current_exception())
        record_panic(fmt::format("panicked at an uncaught exception:\n{}", current_exception_text()));
    else if (!t_panicking)
        record_panic("panicked at std::terminate");
    // The entry is written; the abort must not add a second one.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void put_text(int descriptor, const char* text) { [[maybe_unused]] auto ignored = ::write(descriptor, text, std::strlen(text)); }

void on_fatal_signal(int number)
{
    if (g_signal_descriptor >= 0) {
        char stamp[48];
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char* end = put_local_time(stamp, now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec), g_utc_offset);
        *end = '\0';
        char entry[512];
        const char* name = t_name[0] != '\0' ? t_name : (on_main_thread() ? "main" : "unnamed");
        // sigabbrev_np returns a static text, which makes it safe here.
        const char* signal_name = sigabbrev_np(number);
        std::size_t length = 0;
        for (const char* piece : {static_cast<const char*>(stamp), " PANIC on thread '", name, "': fatal signal SIG",
                 signal_name != nullptr ? signal_name : "?", "\n"}) {
            const std::size_t size = std::strlen(piece);
            if (length + size >= sizeof entry)
                break;
            std::memcpy(entry + length, piece, size);
            length += size;
        }
        [[maybe_unused]] auto ignored = ::write(g_signal_descriptor, entry, length);
        std::array<void*, 64> frames{};
        ::backtrace_symbols_fd(frames.data(), ::backtrace(frames.data(), static_cast<int>(frames.size())), g_signal_descriptor);
        put_text(g_signal_descriptor, "\n");
    }
    // The handler was installed once (SA_RESETHAND): raising again ends the process as the signal.
    ::raise(number);
}

} // namespace

std::string local_rfc3339(std::int64_t unix_seconds, std::uint32_t nanoseconds, long utc_offset_seconds)
{
    char text[48];
    char* end = put_local_time(text, unix_seconds, nanoseconds, utc_offset_seconds);
    return std::string(text, end);
}

void install_crash_handlers(const std::filesystem::path& log_path)
{
    const std::string path = log_path.string();
    if (path.size() < sizeof g_log_path)
        std::memcpy(g_log_path, path.c_str(), path.size() + 1);
    g_signal_descriptor = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    g_utc_offset = parts.tm_gmtoff;
    // The first backtrace loads libgcc; a signal handler must not be the one to do it.
    std::array<void*, 4> warm{};
    ::backtrace(warm.data(), static_cast<int>(warm.size()));
    std::set_terminate(on_terminate);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(number, &action, nullptr);
}

void set_thread_name(std::string_view name)
{
    const std::size_t size = std::min(name.size(), name_capacity - 1);
    std::memcpy(t_name, name.data(), size);
    t_name[size] = '\0';
    // The kernel keeps 15 bytes; longer names are cut at a character boundary there.
    std::string system_name(name.substr(0, 15));
    while (!system_name.empty() && (static_cast<unsigned char>(system_name.back()) & 0xC0) == 0x80)
        system_name.pop_back();
    if (!system_name.empty() && static_cast<unsigned char>(system_name.back()) >= 0xC0)
        system_name.pop_back();
    ::pthread_setname_np(::pthread_self(), system_name.c_str());
}

std::string thread_name()
{
    if (t_name[0] != '\0')
        return t_name;
    return on_main_thread() ? "main" : "unnamed";
}

void panic(std::string_view message, std::source_location where)
{
    record_panic(description(where, message));
    if (on_main_thread())
        ::_exit(101);
    throw Panic{};
}

std::thread spawn_named(std::string name, std::function<void()> body, std::source_location where)
{
    return std::thread([name = std::move(name), body = std::move(body), where] {
        set_thread_name(name);
        try {
            body();
        } catch (const Panic&) {
            // Recorded where it was raised.
        } catch (...) {
            record_panic(description(where, current_exception_text()));
        }
    });
}

} // namespace pellix_desktop_lib::shell

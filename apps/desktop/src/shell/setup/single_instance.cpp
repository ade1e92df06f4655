/*
 * Lets one process own a data folder and lets later starts signal it. claim_instance tries a file
 * lock without waiting: the winner binds the socket and hands lock, socket and stop pipe to a
 * Listener, whose thread answers requests; the loser becomes a client of that socket and retries
 * until it is answered or out of time. The lock alone decides ownership, and the socket only
 * carries messages. Descriptors are held by Fd, so an early error return closes what was opened
 * and gives the lock back.
 */
#include "shell/setup/single_instance.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellix_desktop_lib::shell::setup {
namespace {

using pellix_core::CoreError;
using pellix_core::IoError;
using pellix_core::Result;
using namespace std::chrono_literals;

constexpr std::string_view show_request = "show\n";
constexpr std::string_view show_answer = "ok\n";
// How long a later start waits for the first: its socket may not be listening yet when the lock
// was just taken.
constexpr auto answer_bound = 2s;
constexpr auto line_bound = 1s;

// Owns one descriptor, with -1 for none. It can be moved but not copied, since two owners would
// close the same number twice.
class Fd {
public:
    explicit Fd(int descriptor = -1)
        : m_descriptor(descriptor)
    {
    }
    Fd(Fd&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        // The old descriptor goes to `other`, whose destructor closes it.
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    ~Fd()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

CoreError errno_error(std::string_view call, const std::filesystem::path& path)
{
    // Saved first, because building the message may itself change errno.
    const int number = errno;
    return IoError(std::error_code(number, std::generic_category()),
        std::string(call) + " " + path.string() + ": " + std::generic_category().message(number));
}

// The socket's address. A data folder deep enough to overflow sun_path is reached through its
// descriptor's name under /proc, which is always short.
struct SocketAddress {
    sockaddr_un address{};
    // Must stay open until bind or connect has run, because a /proc path in `address` leads
    // through this descriptor. It stays -1 when the plain path fits.
    Fd folder;
};

Result<SocketAddress> socket_address(const std::filesystem::path& data_dir)
{
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    std::string path = (data_dir / instance_socket_file).string();
    // The size must leave room for the terminating zero: on Linux sun_path has 108 bytes, so a
    // path of 107 is used directly and one of 108 goes through /proc.
    if (path.size() >= sizeof(result.address.sun_path)) {
        result.folder = Fd(::open(data_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (result.folder.get() < 0)
            return std::unexpected(errno_error("open", data_dir));
        path = "/proc/self/fd/" + std::to_string(result.folder.get()) + "/" + std::string(instance_socket_file);
    }
    path.copy(result.address.sun_path, path.size());
    return result;
}

Result<Fd> unix_socket(const std::filesystem::path& data_dir)
{
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return std::unexpected(errno_error("socket", data_dir / instance_socket_file));
    return socket;
}

bool wait_readable(int descriptor, std::chrono::milliseconds bound)
{
    pollfd entry{descriptor, POLLIN, 0};
    // A timeout (0) and an error (-1) both count as not readable. A hang-up counts as readable,
    // and the recv that follows then reports the end.
    return ::poll(&entry, 1, static_cast<int>(bound.count())) == 1;
}

// Reads up to a line feed, at most a few bytes, within `bound`.
std::string read_line(int descriptor, std::chrono::milliseconds bound)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The size is checked before a read of up to 16 bytes, so the result can reach 31 (15 held
    // plus 16). Bytes after the line feed are kept, so "show\nx" does not equal the request.
    while (line.size() < 16 && !line.ends_with('\n')) {
        // One deadline covers all reads, so a peer sending byte by byte cannot stretch the bound.
        // Rounding up makes a remainder of 0.4 ms wait 1 ms instead of passing for zero.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !wait_readable(descriptor, left))
            break;
        std::array<char, 16> buffer{};
        const ssize_t count = ::recv(descriptor, buffer.data(), buffer.size(), 0);
        if (count <= 0)
            break;
        line.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return line;
}

void send_all(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a peer that has gone into an error return; a SIGPIPE would by default
        // end the process. A short send is continued with the rest.
        const ssize_t sent = ::send(descriptor, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// One try to reach the holder; false when it is not listening (yet).
bool ask_to_show(const std::filesystem::path& data_dir)
{
    auto address = socket_address(data_dir);
    auto socket = unix_socket(data_dir);
    if (!address || !socket)
        return false;
    if (::connect(socket->get(), reinterpret_cast<const sockaddr*>(&address->address), sizeof(address->address)) != 0)
        return false;
    send_all(socket->get(), show_request);
    return read_line(socket->get(), line_bound) == show_answer;
}

AnotherInstance ask_holder(const std::filesystem::path& data_dir)
{
    const auto deadline = std::chrono::steady_clock::now() + answer_bound;
    // Checked only between tries, so a try begun at 1.9 s may still wait line_bound for its
    // answer.
    while (std::chrono::steady_clock::now() < deadline) {
        if (ask_to_show(data_dir))
            return {.reached = true};
        std::this_thread::sleep_for(50ms);
    }
    return {.reached = false};
}

} // namespace

// What the serving thread works with. It lives on the heap so that its address stays the same
// while the thread holds a raw pointer to it.
struct InstanceHolder::Listener {
    // The claim lasts as long as this descriptor is open; nothing else refers to it.
    Fd lock;
    Fd socket;
    // Written to stop the thread.
    Fd stop_read;
    Fd stop_write;
    std::function<void()> on_show;
    std::thread thread;

    void serve() const
    {
        pthread_setname_np(pthread_self(), "pellix-instance");
        for (;;) {
            // There is no timeout: the thread sleeps until a client connects or the stop pipe has
            // a byte.
            std::array<pollfd, 2> entries{pollfd{socket.get(), POLLIN, 0}, pollfd{stop_read.get(), POLLIN, 0}};
            if (::poll(entries.data(), entries.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Looked at before the accept, so a client waiting at the same moment does not delay
            // the stop.
            if (entries[1].revents != 0)
                return;
            Fd client(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client.get() < 0)
                continue;
            // Clients are served one at a time, and a silent one holds up the rest for about
            // line_bound at most.
            if (read_line(client.get(), line_bound) != show_request)
                continue;
            // Runs before the answer goes out, so a slow on_show uses up the second the other
            // process waits for "ok".
            on_show();
            send_all(client.get(), show_answer);
        }
    }
};

// make_unique cannot reach the holder's private constructor; this friend can.
struct InstanceAccess {
    static std::unique_ptr<InstanceHolder> make(std::unique_ptr<InstanceHolder::Listener> listener)
    {
        return std::unique_ptr<InstanceHolder>(new InstanceHolder(std::move(listener)));
    }
};

InstanceHolder::InstanceHolder(std::unique_ptr<Listener> listener)
    : m_listener(std::move(listener))
{
}

InstanceHolder::~InstanceHolder()
{
    // The byte wakes the poll, which has no timeout. The join must follow before the Listener is
    // destroyed, since serve() still uses its descriptors.
    const char stop = 's';
    (void)!::write(m_listener->stop_write.get(), &stop, 1);
    m_listener->thread.join();
}

Result<InstanceClaim> claim_instance(const std::filesystem::path& data_dir, std::function<void()> on_show)
{
    const std::filesystem::path lock_path = data_dir / instance_lock_file;
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return std::unexpected(errno_error("open", lock_path));
    // The kernel drops this lock when the last descriptor for it closes, so a crashed process
    // leaves the file behind but no claim.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return std::unexpected(errno_error("flock", lock_path));
        return ask_holder(data_dir);
    }

    // The lock is ours, so a socket file left there is a dead process's.
    const std::filesystem::path socket_path = data_dir / instance_socket_file;
    ::unlink(socket_path.c_str());
    SocketAddress address = PELLIX_TRY(socket_address(data_dir));
    Fd socket = PELLIX_TRY(unix_socket(data_dir));
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address.address), sizeof(address.address)) != 0)
        return std::unexpected(errno_error("bind", socket_path));
    // From here clients can connect; they wait in the queue until the thread accepts them.
    if (::listen(socket.get(), 4) != 0)
        return std::unexpected(errno_error("listen", socket_path));
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0)
        return std::unexpected(errno_error("pipe", socket_path));

    auto listener = std::make_unique<InstanceHolder::Listener>();
    listener->lock = std::move(lock);
    listener->socket = std::move(socket);
    listener->stop_read = Fd(pipe[0]);
    listener->stop_write = Fd(pipe[1]);
    listener->on_show = std::move(on_show);
    // Started once the descriptors and on_show are in place, because serve() reads them without a
    // lock. Moving the unique_ptr afterwards leaves the raw pointer valid.
    listener->thread = std::thread([raw = listener.get()] { raw->serve(); });
    return InstanceAccess::make(std::move(listener));
}

} // namespace pellix_desktop_lib::shell::setup

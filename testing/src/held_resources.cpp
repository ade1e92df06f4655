/*
 * Counts what the calling process holds at the moment: its open file descriptors, and its
 * connections to the X server with their resources by type. For the latter, own_x_resources opens
 * a connection of its own, checks that the X-Resource extension can name client processes, lets
 * clients_of pick the clients with this pid and adds up their resources. Its own connection is
 * left out of the result.
 */
#include "pellix_testing/held_resources.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace pellix_testing {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB allocates replies with malloc, so they are released with free. A null reply is kept as null
// and nothing is freed.
template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

// The resource bases of the connections that the process `pid` holds.
std::vector<std::uint32_t> clients_of(xcb_connection_t* connection, std::uint32_t pid)
{
    // Client 0 stands for all clients, so a single request covers the whole server.
    const xcb_res_client_id_spec_t every_client{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto reply = owned(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &every_client), nullptr));
    std::vector<std::uint32_t> clients;
    if (!reply)
        return clients;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        // An id's value has a variable length, so the mask and length are checked before its first
        // word is read as a pid.
        const xcb_res_client_id_value_t& id = *ids.data;
        if ((id.spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 ||
            xcb_res_client_id_value_value_length(ids.data) < 1)
            continue;
        if (*xcb_res_client_id_value_value(ids.data) == pid)
            clients.push_back(id.spec.client);
    }
    return clients;
}

std::string atom_name(xcb_connection_t* connection, xcb_atom_t atom)
{
    auto reply = owned(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply)
        return "atom " + std::to_string(atom);
    // The name in the reply has no terminating null, so its length has to be passed.
    return std::string(
        xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

} // namespace

std::size_t open_descriptors()
{
    std::size_t count = 0;
    // Passing an error code keeps the listing from throwing; if the folder cannot be opened the
    // result is 0.
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        ++count;
    // The listing's own descriptor is among them.
    return count > 0 ? count - 1 : 0;
}

std::expected<XResources, std::string> own_x_resources()
{
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the object still has to be disconnected.
    Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return std::unexpected("cannot connect to the X server");
    // This reply belongs to the connection and must not be freed, which is why owned() is not used
    // on it.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection.get(), &xcb_res_id);
    if (extension == nullptr || extension->present == 0)
        return std::unexpected("the X server has no X-Resource extension");
    auto version = owned(xcb_res_query_version_reply(connection.get(),
        xcb_res_query_version(connection.get(), XCB_RES_MAJOR_VERSION, XCB_RES_MINOR_VERSION), nullptr));
    // Asking for client ids needs version 1.2 of the extension: 1.1 is refused, while 1.2 and 2.0
    // pass.
    if (!version || (version->server_major == 1 && version->server_minor < 2))
        return std::unexpected("the X server's X-Resource extension names no client processes");

    // The connection made above has the same pid and would be counted too; its resource base tells
    // it apart.
    const std::uint32_t counting_client = xcb_get_setup(connection.get())->resource_id_base;
    XResources resources;
    for (const std::uint32_t client : clients_of(connection.get(), static_cast<std::uint32_t>(::getpid()))) {
        if (client == counting_client)
            continue;
        ++resources.clients;
        // A client may disconnect between the two requests. It then counts as a client but adds no
        // resources.
        auto reply = owned(xcb_res_query_client_resources_reply(
            connection.get(), xcb_res_query_client_resources(connection.get(), client), nullptr));
        if (!reply)
            continue;
        const xcb_res_type_t* types = xcb_res_query_client_resources_types(reply.get());
        const int count = xcb_res_query_client_resources_types_length(reply.get());
        // Counts are added across clients: two connections with 3 and 2 resources of one type give
        // 5. Types are keyed by name.
        for (int index = 0; index < count; ++index)
            resources.by_type[atom_name(connection.get(), types[index].resource_type)] += types[index].count;
    }
    return resources;
}

} // namespace pellix_testing

/*
 * Turns uri-list text into local paths, and entries back into such text. dropped_files() cuts and
 * trims the lines, local_path() applies the rules on the text, and regular_file() comes last, so
 * the disk is asked only about entries that parse. uri_list_of() escapes an absolute path so that
 * local_path() decodes it to the same bytes.
 */
#include "windows/dropped_files.hpp"

#include <sys/stat.h>

#include <optional>

#include "shell/page_table.hpp"

namespace pellix_desktop_lib::windows {
namespace {

std::optional<std::string> local_path(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size())
        return std::nullopt;
    for (std::size_t at = 0; at < scheme.size(); ++at) {
        const char c = uri[at];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[at])
            return std::nullopt;
    }
    std::string_view rest = uri.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    std::string_view encoded = rest.substr(slash);
    // A query or fragment is no part of a file's name.
    if (encoded.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    // Decoded once: "%2541" names the file "%41", and an escaped NUL names none.
    auto path = shell::percent_decode(encoded);
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

// stat() does not open the file, so a FIFO cannot block here. A failed call counts as no file.
bool regular_file(const std::string& path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// "/" is included so that the separators of a path stay readable.
bool unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'
        || c == '~' || c == '/';
}

} // namespace

std::vector<std::string> dropped_files(std::string_view uri_list)
{
    std::vector<std::string> files;
    while (!uri_list.empty()) {
        const std::size_t end = uri_list.find('\n');
        std::string_view line = uri_list.substr(0, end);
        // Moved on before the line is judged, so the `continue` below cannot meet the same line
        // twice. A last line without a newline empties the list.
        uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (auto path = local_path(line); path && regular_file(*path))
            files.push_back(std::move(*path));
    }
    return files;
}

std::string uri_list_of(const std::vector<std::string>& entries)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string list;
    for (const auto& entry : entries) {
        if (!entry.empty() && entry.front() == '/') {
            list += "file://";
            // Unsigned, so bytes above 127 give valid digit indexes: 0xC3 splits into 12 and 3 and
            // becomes "%C3".
            for (const unsigned char c : entry) {
                if (unreserved(c)) {
                    list += static_cast<char>(c);
                } else {
                    list += '%';
                    list += digits[c >> 4];
                    list += digits[c & 15];
                }
            }
        } else {
            list += entry;
        }
        list += "\r\n";
    }
    return list;
}

} // namespace pellix_desktop_lib::windows

#include "pellix_core/json/parse.hpp"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pellix_core/json/node_builder.hpp"

namespace pellix_core::json {
namespace {

// Feeds nlohmann's SAX events into a NodeBuilder; its lexer is the only part of that library we use.
class TreeBuilder {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return m_tree.null(), true; }
    bool boolean(bool value) { return m_tree.boolean(value), true; }
    bool number_integer(std::int64_t value) { return m_tree.integer(value), true; }
    bool number_unsigned(std::uint64_t value) { return m_tree.integer(value), true; }
    bool number_float(double value, const std::string&) { return m_tree.floating(value), true; }
    // The lexer has checked the UTF-8 already.
    bool string(std::string& value) { return m_tree.trusted_string(std::move(value)), true; }
    bool binary(binary_t&) { return fail(JsonError::syntax("binary values are not JSON")); }
    bool key(std::string& name) { return m_tree.trusted_key(std::move(name)), true; }

    bool start_object(std::size_t) { return open() && (m_tree.begin_object(), true); }
    bool end_object() { return close(), m_tree.end_object(), true; }
    bool start_array(std::size_t) { return open() && (m_tree.begin_array(), true); }
    bool end_array() { return close(), m_tree.end_array(), true; }

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error)
    {
        return fail(JsonError::syntax(without_exception_id(error.what())));
    }

    JsonResult<Node> finish(bool parsed) &&
    {
        if (m_error)
            return std::unexpected(std::move(*m_error));
        if (!parsed)
            return std::unexpected(JsonError::syntax("unexpected end of input"));
        return std::move(m_tree).finish();
    }

private:
    // nlohmann prefixes each message with "[json.exception.parse_error.101] "; the rest reads well.
    static std::string without_exception_id(std::string_view text)
    {
        if (text.starts_with('[')) {
            if (auto end = text.find("] "); end != std::string_view::npos)
                text.remove_prefix(end + 2);
        }
        return std::string(text);
    }

    bool open()
    {
        if (m_depth >= max_depth)
            return fail(JsonError::syntax(fmt::format("nesting deeper than {} levels", max_depth)));
        ++m_depth;
        return true;
    }

    void close() { --m_depth; }

    bool fail(JsonError error)
    {
        if (!m_error)
            m_error = std::move(error);
        return false;
    }

    NodeBuilder m_tree;
    std::size_t m_depth = 0;
    std::optional<JsonError> m_error;
};

} // namespace

JsonResult<Node> parse(std::string_view text)
{
    TreeBuilder builder;
    bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
        /*strict=*/true, /*ignore_comments=*/false);
    return std::move(builder).finish(parsed);
}

JsonResult<Node> parse_value(std::string_view text)
{
    auto tree = parse(text);
    if (!tree)
        return tree;
    return std::move(*tree).value_form();
}

} // namespace pellix_core::json

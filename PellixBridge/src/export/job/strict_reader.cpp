/*
 * Drives nlohmann's SAX parser with a handler that writes each value into its record member as
 * soon as it is read. read_record runs the parser; the handler keeps a stack of open objects and
 * lists, whose top says what the next value must be and where it goes. A key selects a table
 * entry, the value is checked against that entry's slot and stored, and closing an object checks
 * its required keys. Values of unknown keys are passed over by counting depth alone. A callback
 * that returns false stops the parse, with the message left in the handler.
 */
#include "export/job/strict_reader.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pellix_core/json/error.hpp"
#include "pellix_core/json/utf8.hpp"

namespace pellix_bridge::exporting::job::schema {
namespace {

// What a value of the text was, for the messages.
enum class Found { Null, Boolean, Integer, Fraction, Text, Object, Array };

// The names carry their article so that they fit after "found " in a message.
std::string_view found_name(Found found)
{
    switch (found) {
    case Found::Null:
        return "null";
    case Found::Boolean:
        return "a boolean";
    case Found::Integer:
        return "an integer";
    case Found::Fraction:
        return "a number with a fraction or exponent";
    case Found::Text:
        return "a text";
    case Found::Object:
        return "an object";
    case Found::Array:
        return "an array";
    }
    return "a value";
}

// Float reads "a number" because integers are accepted there too, and the three list kinds share
// one name because JSON has one kind of array.
std::string_view wanted_name(Slot::Kind kind)
{
    switch (kind) {
    case Slot::Kind::Bool:
        return "a boolean";
    case Slot::Kind::Integer:
        return "an integer";
    case Slot::Kind::Float:
        return "a number";
    case Slot::Kind::Text:
        return "a text";
    case Slot::Kind::Record:
        return "an object";
    case Slot::Kind::FloatList:
    case Slot::Kind::TextList:
    case Slot::Kind::RecordList:
        return "an array";
    }
    return "a value";
}

// nlohmann's messages open with "[json.exception.parse_error.101] " and may quote a long run of
// the input; the rest reads well once shortened and made valid UTF-8.
std::string readable(std::string_view what)
{
    if (what.starts_with('[')) {
        if (auto end = what.find("] "); end != std::string_view::npos)
            what.remove_prefix(end + 2);
    }
    constexpr std::size_t longest = 200;
    // The cut counts bytes and may split a multi-byte character, so the repair has to come after
    // it.
    if (what.size() > longest)
        return pellix_core::json::repair_utf8(what.substr(0, longest)) + "…";
    return pellix_core::json::repair_utf8(what);
}

// One handler serves one parse. At most one of two modes is active: with m_skip at 0 values are
// matched against the top of m_stack, and above 0 the stack stays untouched until the skipped
// value closes.
class Handler {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    Handler(void* record, const RecordTable& table)
        : m_root(record)
        , m_root_table(table)
    {
    }

    // The store does nothing because it is not reached: null either ends early at an optional slot
    // or is refused, since no slot kind accepts it.
    bool null() { return scalar(Found::Null, [](const Slot&, void*) {}); }

    bool boolean(bool value)
    {
        return scalar(Found::Boolean, [value](const Slot&, void* target) { *static_cast<bool*>(target) = value; });
    }

    // nlohmann reports integers with a minus sign here and the others through number_unsigned.
    bool number_integer(std::int64_t value) { return integer(value); }

    bool number_unsigned(std::uint64_t value)
    {
        // Tested before the cast, which would turn 9223372036854775808 into a negative number. The
        // limit holds for Float slots too, but not for values under unknown keys.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return skipping_scalar() || fail_here("integer out of range");
        return integer(static_cast<std::int64_t>(value));
    }

    bool number_float(double value, const std::string&)
    {
        return scalar(Found::Fraction, [value](const Slot&, void* target) { *static_cast<double*>(target) = value; });
    }

    bool string(std::string& value)
    {
        // The parser hands over its own buffer by mutable reference, so the text can be moved out
        // instead of copied.
        return scalar(Found::Text, [&value](const Slot&, void* target) {
            *static_cast<std::string*>(target) = std::move(value);
        });
    }

    // Required by the SAX interface; JSON text has no binary values.
    bool binary(binary_t&) { return true; }

    bool key(std::string& name)
    {
        if (m_skip > 0)
            return true;
        Context& top = m_stack.back();
        // Cleared before the search, so that an unknown key leaves nothing pending. That is how
        // unknown_member later knows to skip the value.
        top.pending = std::nullopt;
        const auto fields = top.table->fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].name != name)
                continue;
            // In the layout table `x` has index 2 and so bit 4; a second `x` finds that bit set
            // and is refused.
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (top.seen & bit)
                return fail(fmt::format("duplicate key `{}`", name));
            top.seen |= bit;
            top.pending = i;
            return true;
        }
        return true;
    }

    bool start_object(std::size_t)
    {
        // For an unknown key holding {"a": [1]}, the object raises the depth to 1 and the array to
        // 2; their ends bring it back to 0, and the next key is matched again.
        if (m_skip > 0 || unknown_member()) {
            ++m_skip;
            return true;
        }
        // The root is pushed directly because push reads the parent from the top of the stack, and
        // there is none yet.
        if (m_stack.empty()) {
            Context root;
            root.record = m_root;
            root.table = &m_root_table;
            m_stack.push_back(root);
            return true;
        }
        const Slot slot = current_slot();
        if (slot.kind != Slot::Kind::Record)
            return mismatch(slot, Found::Object);
        const Context& top = m_stack.back();
        // A list may move its elements when the next one is appended. The record pointer stays
        // good because an element is closed, and its context popped, before its successor is
        // appended.
        return open_record(slot.table, top.list ? slot.append(top.list) : target_of(slot));
    }

    bool end_object()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        const Context& top = m_stack.back();
        const auto fields = top.table->fields;
        // Runs before the pop, while the path still leads to this object, so the message names the
        // object that lacks the key.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].need == Need::Required && !(top.seen & (std::uint64_t{1} << i)))
                return fail(fmt::format("missing key `{}`", fields[i].name));
        }
        pop();
        return true;
    }

    bool start_array(std::size_t)
    {
        if (m_skip > 0 || unknown_member()) {
            ++m_skip;
            return true;
        }
        if (m_stack.empty())
            return fail(fmt::format("expected an object, found {}", found_name(Found::Array)));
        const Slot slot = current_slot();
        // A list's elements are never lists themselves.
        if (slot.kind != Slot::Kind::FloatList && slot.kind != Slot::Kind::TextList &&
            slot.kind != Slot::Kind::RecordList)
            return mismatch(slot, Found::Array);
        Context list;
        // Resolved when the array opens, so an empty [] also passes through the slot's engage
        // function where it has one.
        list.list = target_of(slot);
        list.element = slot;
        push(list);
        return true;
    }

    bool end_array()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        pop();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error)
    {
        // The first message is kept. A syntax error also gets the path of the open object or list
        // in front.
        if (!m_error)
            fail(readable(error.what()));
        return false;
    }

    std::optional<std::string> error() && { return std::move(m_error); }

private:
    // An open object (its record and the keys seen) or an open list (its element slot).
    struct Context {
        // An object has record and table set, a list has list set; a non-null list is what tells
        // the two apart.
        void* record = nullptr;
        const RecordTable* table = nullptr;
        std::uint64_t seen = 0;
        // The known key whose value comes next; none after an unknown key.
        std::optional<std::size_t> pending;
        void* list = nullptr;
        // The slot of the list as a whole, from which current_slot derives that of an element.
        // Objects do not use it.
        Slot element{.kind = Slot::Kind::Bool};
        // Elements begun so far, which is also the index of the next one.
        std::size_t count = 0;
        // Where this context sits in its parent: ".name" or "[index]", for messages.
        std::string_view name;
        std::size_t index = 0;
        bool in_list = false;
    };

    bool integer(std::int64_t value)
    {
        // Two slot kinds get past accepts for an integer, so whatever is not Integer is Float: 3
        // is stored as 3.0.
        return scalar(Found::Integer, [value](const Slot& slot, void* target) {
            if (slot.kind == Slot::Kind::Integer)
                *static_cast<std::int64_t*>(target) = value;
            else
                *static_cast<double*>(target) = static_cast<double>(value);
        });
    }

    bool skipping_scalar() { return m_skip > 0 || unknown_member(); }

    // A scalar value of the text goes where the open object or list wants it.
    template <class Store>
    bool scalar(Found found, Store store)
    {
        // The order matters: values of unknown keys must not be judged, and current_slot needs a
        // non-empty stack.
        if (skipping_scalar())
            return true;
        if (m_stack.empty())
            return fail(fmt::format("expected an object, found {}", found_name(found)));
        const Slot slot = current_slot();
        if (found == Found::Null && slot.optional)
            return true;
        if (!accepts(slot.kind, found))
            return mismatch(slot, found);
        // The casts in the store functions rely on the accepts check above, as the target is an
        // untyped pointer.
        store(slot, target_of(slot));
        return true;
    }

    static bool accepts(Slot::Kind kind, Found found)
    {
        switch (kind) {
        case Slot::Kind::Bool:
            return found == Found::Boolean;
        case Slot::Kind::Integer:
            return found == Found::Integer;
        case Slot::Kind::Float:
            return found == Found::Integer || found == Found::Fraction;
        case Slot::Kind::Text:
            return found == Found::Text;
        default:
            return false;
        }
    }

    bool unknown_member() const
    {
        // Elements of a list have no key, so an open list always wants its values. The empty stack
        // gives false, which leaves the root value to the callers.
        return !m_stack.empty() && !m_stack.back().list && !m_stack.back().pending;
    }

    // The slot of the next value: the pending key's member, or a new element of the open list.
    // An element of a list of numbers or texts is appended here; one of a list of records is
    // appended only once its object opens.
    Slot current_slot()
    {
        Context& top = m_stack.back();
        if (!top.list)
            return top.table->fields[*top.pending].slot(top.record);
        const Slot& list = top.element;
        switch (list.kind) {
        case Slot::Kind::FloatList:
            return {.kind = Slot::Kind::Float};
        case Slot::Kind::TextList:
            return {.kind = Slot::Kind::Text};
        default:
            return {.kind = Slot::Kind::Record, .table = list.table, .append = list.append};
        }
    }

    // Where a scalar goes; for a list element, the element appended now.
    void* target_of(const Slot& slot)
    {
        Context& top = m_stack.back();
        // The new element's address is written to at once, before another append could move it.
        // Record elements are counted in push instead.
        if (top.list && slot.kind != Slot::Kind::Record) {
            ++top.count;
            if (slot.kind == Slot::Kind::Float)
                return &static_cast<std::vector<double>*>(top.list)->emplace_back();
            return &static_cast<std::vector<std::string>*>(top.list)->emplace_back();
        }
        return slot.engage ? slot.engage(slot.member) : slot.member;
    }

    bool open_record(const RecordTable* table, void* record)
    {
        Context object;
        object.record = record;
        object.table = table;
        push(object);
        return true;
    }

    void push(Context context)
    {
        // The parent is read and updated before push_back, which may move the stack and leave this
        // reference dangling. The thirteenth record of a list gets index 12 and leaves count at
        // 13.
        Context& parent = m_stack.back();
        if (parent.list) {
            context.in_list = true;
            context.index = parent.count++;
        } else {
            context.name = parent.table->fields[*parent.pending].name;
        }
        m_stack.push_back(context);
    }

    void pop()
    {
        m_stack.pop_back();
        if (!m_stack.empty())
            m_stack.back().pending = std::nullopt;
    }

    bool mismatch(const Slot& slot, Found found)
    {
        return fail_here(fmt::format("expected {}, found {}", wanted_name(slot.kind), found_name(found)));
    }

    // A fault of the value about to be stored: its own key or index ends the place.
    bool fail_here(std::string fault)
    {
        std::string place = path();
        if (!m_stack.empty()) {
            const Context& top = m_stack.back();
            // The refused element has not been counted yet: after three stored numbers count is 3,
            // and the place ends in "[3]".
            if (top.list)
                place += fmt::format("[{}]", top.count);
            else if (top.pending)
                place += fmt::format("{}{}", place.empty() ? "" : ".", top.table->fields[*top.pending].name);
        }
        m_error = place.empty() ? std::move(fault) : fmt::format("{}: {}", place, fault);
        return false;
    }

    // A fault of the open object or list itself.
    bool fail(std::string fault)
    {
        const std::string place = path();
        m_error = place.empty() ? std::move(fault) : fmt::format("{}: {}", place, fault);
        return false;
    }

    std::string path() const
    {
        std::string out;
        // Starts at 1 because the root has no name. A cursor object in the thirteenth frame gives
        // "frames", "[12]" and ".cursor", joined as "frames[12].cursor".
        for (std::size_t i = 1; i < m_stack.size(); ++i) {
            const Context& c = m_stack[i];
            if (c.in_list)
                out += fmt::format("[{}]", c.index);
            else
                out += fmt::format("{}{}", out.empty() ? "" : ".", c.name);
        }
        return out;
    }

    void* m_root;
    // Held by reference, so the table must outlive the handler.
    const RecordTable& m_root_table;
    std::vector<Context> m_stack;
    // Depth inside a value of an unknown key, which is read past without being looked at.
    std::uint64_t m_skip = 0;
    std::optional<std::string> m_error;
};

} // namespace

pellix_core::Result<void> read_record(std::string_view text, void* record, const RecordTable& table)
{
    Handler handler(record, table);
    bool done = false;
    try {
        // Strict makes anything but whitespace after the document an error, and comments count as
        // syntax errors.
        done = nlohmann::json::sax_parse(text.begin(), text.end(), &handler, nlohmann::json::input_format_t::json,
            /*strict=*/true, /*ignore_comments=*/false);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(pellix_core::json::JsonError::custom(readable(error.what())));
    }
    // Looked at before `done`, so that a message with a place wins over the general one below.
    if (auto error = std::move(handler).error())
        return std::unexpected(pellix_core::json::JsonError::custom(std::move(*error)));
    if (!done)
        return std::unexpected(pellix_core::json::JsonError::custom("not a JSON document"));
    return {};
}

} // namespace pellix_bridge::exporting::job::schema

/*
 * Covers the trip of a batch through an HTML document: texts are escaped into numbered paragraphs,
 * the translated document is read back into pairs of id and text, and each answer is tidied
 * against its source. The id is what ties an answer to its text, so neither the order of the
 * output nor what a text contains may change that link. Every function is called here on plain
 * strings, with no translator running.
 */
#include "translation/html_batch.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "translation/translate.hpp"

namespace pellix_bridge::translation {
namespace {

// The third text imitates the end of its own paragraph and the start of another with id 1.
// Escaping turns its angle brackets and quotes into entities, so the document still has exactly
// four paragraphs, with ids equal to the places in the list. The empty text keeps a paragraph as
// well, or later ids would no longer match.
TEST(HtmlBatch, TextsAreOnlyDataInsideTheirParagraphs)
{
    const std::vector<std::string> texts{"R&D <b> \"x\" 'y'", "", "</p><p id=\"1\">forged", "-d /tmp"};
    EXPECT_EQ(batch_document(texts),
        "<p id=\"0\">R&amp;D &lt;b&gt; &quot;x&quot; &#39;y&#39;</p>\n"
        "<p id=\"1\"></p>\n"
        "<p id=\"2\">&lt;/p&gt;&lt;p id=&quot;1&quot;&gt;forged</p>\n"
        "<p id=\"3\">-d /tmp</p>\n");
    // What went out comes back as it was, whatever it held.
    for (const std::string& text : texts)
        EXPECT_EQ(unescape_html(escape_html(text)), text);
}

TEST(HtmlBatch, UnescapesEntitiesAndKeepsWhatIsNone)
{
    struct Case {
        const char* name;
        std::string escaped;
        std::string plain;
    };
    // Decoding makes a single pass: "&amp;lt;" becomes "&lt;" and stops there, as a second pass
    // would turn it into "<" and change the text. Numeric references become UTF-8, so &#233; gives
    // the two bytes C3 A9. Whatever cannot be decoded is kept letter for letter, including zero,
    // the surrogate D800 and 110000, which is one past the last Unicode code point.
    const Case cases[] = {
        {"the five", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"decimal and hex references", "&#39;&#x27;&#233;&#x1F600;", "''\xC3\xA9\xF0\x9F\x98\x80"},
        {"an escaped entity stays one level escaped", "&amp;lt;", "&lt;"},
        {"a lone ampersand", "R & D", "R & D"},
        {"unknown entity", "&nbsp;&copy;", "&nbsp;&copy;"},
        {"no semicolon", "&amp", "&amp"},
        {"not a character", "&#0;&#xD800;&#x110000;&#;&#x;", "&#0;&#xD800;&#x110000;&#;&#x;"},
        {"raw UTF-8 passes", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unescape_html(c.escaped), c.plain);
    }
}

TEST(HtmlBatch, AnswersAreMatchedByIdNeverByOrder)
{
    struct Case {
        const char* name;
        std::string output;
        std::size_t count;
        std::vector<BatchAnswer> answers;
    };
    // The count is an exclusive bound: with 3 texts, ids 0 to 2 are taken and 3 is dropped. The
    // huge id is ten times 2 to the 64th, so a parser that wrapped at 64 bits would read it as 0
    // and give its text to the first place. Signs and leading zeros are judged by value, which
    // lets "-0" and "002" through.
    const Case cases[] = {
        {"in order", "<p id=\"0\">Hola</p>\n<p id=\"1\">Adi&oacute;s &amp; m&aacute;s</p>\n", 2,
            {{0, "Hola"}, {1, "Adi&oacute;s & m&aacute;s"}}},
        {"out of order", "<p id=\"2\">c</p><p id=\"0\">a</p><p id=\"1\">b</p>", 3, {{2, "c"}, {0, "a"}, {1, "b"}}},
        {"an id past the batch", "<p id=\"7\">x</p><p id=\"2\">c</p>", 3, {{2, "c"}}},
        {"an id equal to the count", "<p id=\"3\">x</p>", 3, {}},
        {"ids that are no whole numbers", "<p id=\"one\">x</p><p id=\"\">x</p><p id=\"1.0\">x</p><p id=\"1 \">x</p>", 3, {}},
        {"a sign", "<p id=\"+1\">b</p><p id=\"-1\">x</p><p id=\"-0\">a</p>", 3, {{1, "b"}, {0, "a"}}},
        {"a huge id", "<p id=\"184467440737095516160\">x</p>", 3, {}},
        {"leading zeros", "<p id=\"002\">c</p>", 3, {{2, "c"}}},
        {"across lines", "<p id=\"0\">one\ntwo</p>", 1, {{0, "one\ntwo"}}},
        {"noise between paragraphs", "garbage <p>x</p> <p id=\"0\">a</p> trailing", 1, {{0, "a"}}},
        {"an unclosed paragraph", "<p id=\"0\">a</p><p id=\"1\">never closed", 2, {{0, "a"}}},
        {"twice the same id, both kept in order", "<p id=\"0\">first</p><p id=\"0\">second</p>", 1,
            {{0, "first"}, {0, "second"}}},
        {"empty answer", "<p id=\"0\"></p>", 1, {{0, ""}}},
        {"nothing", "", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_batch_answers(c.output, c.count), c.answers);
    }
}

// The source decides what may be removed. A # or @ before a word goes when the source has no such
// sign and stays when it does, and blanks at the ends are treated in the same way.
TEST(HtmlBatch, TidyingTakesOutApertiumsMarksAndBlanksOnly)
{
    struct Case {
        const char* name;
        std::string source;
        std::string answer;
        std::string tidy;
    };
    const Case cases[] = {
        {"generation and transfer marks", "I would have been eaten.", "#Habría @sido comido.", "Habría sido comido."},
        {"a mark inside a word stays", "mail me", "e@mail x#1", "e@mail x#1"},
        {"the source's own hashtag", "Write about #tags", "Escribe sobre #las etiquetas", "Escribe sobre #las etiquetas"},
        {"the source's own name", "Write to @alice", "Escribe a @alice", "Escribe a @alice"},
        {"a leading blank Apertium added", "He goes.", " Va.", "Va."},
        {"blanks the source has are kept", "  indented ", "  sangrado ", "  sangrado "},
        {"empty", "", "", ""},
        {"only blanks from an empty source", "", " \n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tidy_answer(c.source, c.answer), c.tidy);
    }
}

} // namespace
} // namespace pellix_bridge::translation

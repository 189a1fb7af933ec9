// What a user controls reaches the page as text, never as markup, and the
// page stays valid UTF-8 whatever the bytes.

#include <gtest/gtest.h>

#include <string>

#include "page/html_escape.h"

namespace channelbot {
namespace {

// Every case runs through one EXPECT_EQ. The cases cover HTML-special characters, control bytes,
// lone or UTF-8-encoded C1 bytes, several kinds of invalid UTF-8 and the direction-changing
// characters. Outside the markup characters, each of these comes out as backslash-x hex, and valid
// UTF-8 passes unchanged.
TEST(HtmlEscape, MarkupControlsAndBrokenBytesBecomePlainText) {
    struct Case {
        const char* label;
        // Built with an explicit length where a case holds NUL, so the byte stays in the string
        // instead of ending it.
        std::string raw;
        // Exact expected output: escaped bytes use two uppercase hex digits, and an existing
        // entity is escaped again, not kept.
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "bob", "bob"},
        {"markup", "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"an entity stays an entity's text", "&amp;", "&amp;amp;"},
        {"both quotes", "\"a\" 'b'", "&quot;a&quot; &#39;b&#39;"},
        {"a script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"control bytes", "a\x1B[2J\r\n\t", "a\\x1B[2J\\x0D\\x0A\\x09"},
        {"NUL and DEL", std::string("a\0\x7F", 3), "a\\x00\\x7F"},
        {"a C1 control in UTF-8", "x\xC2\x9By", "x\\xC2\\x9By"},
        {"a lone C1 byte", "x\x9By", "x\\x9By"},
        {"invalid UTF-8: a Latin-1 letter", "caf\xE9", "caf\\xE9"},
        {"invalid UTF-8: a cut sequence", "a\xE2\x80", "a\\xE2\\x80"},
        {"invalid UTF-8: an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"invalid UTF-8: a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"text turned around", "abc\xE2\x80\xAEgpj.exe", "abc\\xE2\\x80\\xAEgpj.exe"},
        {"a direction isolate", "\xE2\x81\xA6x", "\\xE2\\x81\\xA6x"},
        {"valid UTF-8 stays", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"the hostile name of the browser test", "<b>x</b>&amp;\x9B",
         "&lt;b&gt;x&lt;/b&gt;&amp;amp;\\x9B"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the test output, since all cases share the same assertion.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escape_html(c.raw), c.shown);
    }
}

}  // namespace
}  // namespace channelbot

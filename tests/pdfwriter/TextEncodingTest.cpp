#include "pdfwriter/TextEncoding.h"
#include "pdfwriter/PdfEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEncodingTest, WinAnsiConversion) {
    const struct {
        const char* utf8;
        std::string winAnsi;
    } cases[] = {
        {"plain (1).jpg", "plain (1).jpg"},
        {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},             // Latin-1 range
        {"\xE2\x82\xAC\xC5\xB8\xE2\x80\x94", "\x80\x9F\x97"}, // euro, Y diaeresis, em dash
        {"\xC2\x81", "?"},                                    // a control the code page lacks
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "??"},               // CJK, emoji
        {"a\xFF\x62", "a?b"},                                 // stray byte
        {"\xC3", "?"},                                        // cut short
        {"\xC0\xAF", "??"},                                   // overlong form
        {"\xED\xA0\x80", "???"},                              // surrogate
        {"\xE2\x82\x41", "?A"},                               // sequence broken by ASCII
        {"\xE2\x82", "?"},                                    // cut short at the end
        {"\xF4\x90\x80\x80", "????"},                         // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ipf_Utf8ToWinAnsi(c.utf8), c.winAnsi) << c.utf8;
    }
}

TEST(TextEncodingTest, Utf16BigEndian) {
    EXPECT_EQ(ipf_Utf8ToUtf16Be("A\xC3\xA9"), std::string("\x00\x41\x00\xE9", 4));
    EXPECT_EQ(ipf_Utf8ToUtf16Be("\xF0\x9F\x98\x80"), std::string("\xD8\x3D\xDE\x00", 4));
    EXPECT_EQ(ipf_Utf8ToUtf16Be("\xFF"), "\xFF\xFD");
}

TEST(TextEncodingTest, InformationStrings) {
    EXPECT_EQ(ipf_InfoString(""), "()");
    EXPECT_EQ(ipf_InfoString("a\\(b)\n"), "(a\\\\\\(b\\)\n)");
    // Parentheses need no escape inside a hex string.
    EXPECT_EQ(ipf_InfoString("\xC3\xA9t\xC3\xA9 (2)"), "<FEFF00E9007400E90020002800320029>");
}

TEST(TextEncodingTest, EscapingDoublesBackslashesBeforeParentheses) {
    EXPECT_EQ(ipf_EscapeText("\\("), "\\\\\\(");
    EXPECT_EQ(ipf_EscapeText("x)"), "x\\)");
}

// Cell texts and bookmarks share the escape: a raw CR would read as LF, and
// CR LF as one LF.
TEST(TextEncodingTest, EscapingWritesCarriageReturnsAsEscapes) {
    EXPECT_EQ(ipf_EscapeText("a\rb\r\nc\n"), "a\\rb\\r\nc\n");
    EXPECT_EQ(ipf_EscapeText("\\\r"), "\\\\\\r");
}

TEST(TextEncodingTest, NamesEscapeWhatANameCannotHold) {
    EXPECT_EQ(ipf_NameText("Helvetica"), "Helvetica");
    EXPECT_EQ(ipf_NameText("Times Roman/#"), "Times#20Roman#2F#23");
}

} // namespace

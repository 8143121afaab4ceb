// Header fields, address lists, single addresses, parameters and word helpers.
#include <gtest/gtest.h>

#include <string>

#include "mime/msExceptions.h"
#include "mime/msaddred.h"

namespace {

// GetHeaderValue ---------------------------------------------------------------------------

struct HeaderValueCase {
    const char* what;
    TmsHeaders lines;
    const char* name;
    std::string expected;
};

// Continuation lines, those starting with a blank or tab, join the value with one blank. The name
// matches without case, with or without its colon, but never as the start of a longer name, and
// the first of two fields wins. One blank or tab after the colon is skipped and the rest trimmed.
// Encoded words are decoded, and when folded they join without the folding blank; Content-Type and
// X-UIDL stay raw.
TEST(GetHeaderValue, FindsUnfoldsAndDecodes)
{
    const HeaderValueCase cases[] = {
        {"continuation with a tab joins with one blank",
         {"Subject: Hello", "\tWorld", "To: a@b.c"}, "Subject", "Hello World"},
        {"several continuation lines", {"Subject: a", " b", "\t c ", "X: y"}, "Subject", "a b c"},
        {"name with its colon", {"Subject: Hi"}, "Subject:", "Hi"},
        {"name compared without case", {"SUBJECT: Hi"}, "subject", "Hi"},
        {"a prefix field name does not match", {"Tolerance: high", "To: a@b.c"}, "To", "a@b.c"},
        {"the first of two fields", {"Subject: one", "Subject: two"}, "Subject", "one"},
        {"no blank after the colon keeps the first character", {"Subject:Hello"}, "Subject", "Hello"},
        {"a tab after the colon is skipped", {"Subject:\tHello"}, "Subject", "Hello"},
        {"only one blank is part of the separator, the rest is trimmed", {"Subject:   Hi  "}, "Subject", "Hi"},
        {"missing field", {"From: a@b.c"}, "Subject", ""},
        {"empty first line, value on the continuation line", {"Subject:", " Hello"}, "Subject", "Hello"},
        {"a continuation line of blanks adds nothing", {"Subject: a", "   ", " b"}, "Subject", "a b"},
        {"encoded word decoded", {"Subject: =?iso-8859-1?Q?Gr=FC=DFe?="}, "Subject", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"encoded words folded across lines join without a blank",
         {"Subject: =?utf-8?Q?Hello_?=", " =?utf-8?Q?World?="}, "Subject", "Hello World"},
        {"Content-Type is not decoded", {"Content-Type: text/plain; name==?utf-8?Q?a?="}, "Content-Type",
         "text/plain; name==?utf-8?Q?a?="},
        {"X-UIDL is not decoded", {"X-UIDL: =?x?Q?a?="}, "X-UIDL", "=?x?Q?a?="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetHeaderValue(c.lines, c.name), c.expected);
    }
    EXPECT_EQ(GetHeaderValue({}, "Subject"), "");
}

// The 255-byte cut does not apply to Content-Type: a 400-byte boundary comes back whole, and the
// folded line is joined with one blank.
TEST(GetHeaderValue, ContentTypeKeepsItsFullLength)
{
    std::string boundary(400, 'b');
    TmsHeaders lines = {"Content-Type: multipart/mixed;", "\tboundary=\"" + boundary + "\""};
    EXPECT_EQ(GetHeaderValue(lines, "Content-Type"), "multipart/mixed; boundary=\"" + boundary + "\"");
}

// A long subject arrives as many encoded words over many lines; the whole field is decoded
// first and only the decoded text is cut, at a character boundary.
TEST(GetHeaderValue, LongFoldedSubjectIsDecodedWholeThenCut)
{
    TmsHeaders lines = {"Subject: =?utf-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOk?="};
    for (int i = 0; i < 20; ++i)
        lines.push_back(" =?utf-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOk?=");
    std::string value = GetHeaderValue(lines, "Subject");
    EXPECT_EQ(value.size(), 254u);  // 127 two-byte characters; the 128th would need byte 256
    EXPECT_TRUE(IsValidUtf8(value));
    // The first characters come from the first encoded word, so folding has neither dropped nor
    // shifted the start of the value.
    EXPECT_EQ(value.substr(0, 4), "\xC3\xA4\xC3\xA4");
}

// GetHeaderAddresses -----------------------------------------------------------------------

struct AddressListCase {
    const char* what;
    TmsHeaders lines;
    const char* name;
    TStringList expected;
};

// Addresses are split on commas outside double quotes, a backslash escapes a quote inside them,
// and an unclosed quote protects nothing. Unlike GetHeaderValue, the name matches as a prefix
// without case, so "TO" also collects Tolerance. Each matching field and its continuation lines
// feed one list, including lines without a colon and lines whose colon sits inside a quoted name.
// A name and address folded apart stay one entry. Empty pieces are dropped, and a matching line
// without a colon ends the search.
TEST(GetHeaderAddresses, SplitsEntries)
{
    const AddressListCase cases[] = {
        {"two plain entries", {"To: a@b.c, d@e.f"}, "To", {"a@b.c", "d@e.f"}},
        {"a quoted comma does not split",
         {"To: \"Doe, John\" <john@x.org>, mary@y.org"}, "To", {"\"Doe, John\" <john@x.org>", "mary@y.org"}},
        {"an escaped quote stays inside the quoted name",
         {"To: \"A \\\"B\\\", C\" <a@b.c>, d@e.f"}, "To", {"\"A \\\"B\\\", C\" <a@b.c>", "d@e.f"}},
        {"a quote without partner protects nothing", {"To: \"a@b.c, d@e.f"}, "To", {"\"a@b.c", "d@e.f"}},
        {"the name is a prefix: both fields are taken",
         {"To: a@b.c", "Subject: x", "Tolerance: d@e.f"}, "TO", {"a@b.c", "d@e.f"}},
        {"every field of the name", {"Cc: a@b.c", "Cc: d@e.f"}, "Cc", {"a@b.c", "d@e.f"}},
        {"continuation lines are entries too", {"To: a@b.c,", "\td@e.f,", " g@h.i", "From: z@z.z"}, "To",
         {"a@b.c", "d@e.f", "g@h.i"}},
        {"a line without a colon continues the field", {"To: a@b.c,", "d@e.f"}, "To", {"a@b.c", "d@e.f"}},
        {"a quoted comma on a continuation line does not split",
         {"To: a@b.c,", " \"Doe, John\" <j@x.org>"}, "To", {"a@b.c", "\"Doe, John\" <j@x.org>"}},
        {"a continuation line with a colon in the name still belongs to the field",
         {"To: a@b.c,", " \"Team: Sales\" <s@x.org>", "Subject: hi"}, "To", {"a@b.c", "\"Team: Sales\" <s@x.org>"}},
        {"name and address folded apart stay one entry",
         {"To: \"A very long display name\"", " <long@x.org>, b@y.org"}, "To",
         {"\"A very long display name\" <long@x.org>", "b@y.org"}},
        {"an encoded name folded between its words stays one entry",
         {"To: =?utf-8?Q?J=C3=BCrgen_?=", " =?utf-8?Q?M=C3=BCller?= <jm@x.org>"}, "To",
         {"J\xC3\xBCrgen M\xC3\xBCller <jm@x.org>"}},
        {"a matching line without a colon ends the scan", {"To a@b.c", "To: d@e.f"}, "To", {}},
        {"no blank after the colon keeps the first character", {"To:a@b.c"}, "To", {"a@b.c"}},
        {"empty pieces are no entries", {"To: a@b.c,, ,d@e.f,"}, "To", {"a@b.c", "d@e.f"}},
        {"no such field", {"From: a@b.c"}, "To", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TStringList list;
        GetHeaderAddresses(c.lines, c.name, list);
        EXPECT_EQ(list, c.expected);
    }
}

// The list is emptied even when no field matches, so entries from an earlier call do not remain.
TEST(GetHeaderAddresses, ClearsTheListFirst)
{
    TStringList list = {"old"};
    GetHeaderAddresses({"From: a@b.c"}, "To", list);
    EXPECT_TRUE(list.empty());
}

// The 1000-byte entry keeps only its first 255 bytes and so loses the "@b.c" tail, while the next
// entry is unaffected.
TEST(GetHeaderAddresses, EntriesAreCutTo255Bytes)
{
    TStringList list;
    GetHeaderAddresses({"To: " + std::string(1000, 'a') + "@b.c, d@e.f"}, "To", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], std::string(255, 'a'));
    EXPECT_EQ(list[1], "d@e.f");
}

// RemoveHeader -----------------------------------------------------------------------------

TEST(RemoveHeader, RemovesTheFirstFieldWithItsContinuationLines)
{
    // Only the first matching field goes, together with the lines after it that start with a blank
    // or tab. A later field of the same name stays, and so does a field whose name merely begins
    // with the name asked for; "X-A:" does not match X-AB.
    struct Case {
        const char* what;
        TmsHeaders lines;
        const char* name;
        TmsHeaders expected;
    } const cases[] = {
        {"first field and its continuation",
         {"Subject: a", "\tb", " c", "To: x", "Subject: d"}, "subject", {"To: x", "Subject: d"}},
        {"name with its colon", {"X-A: 1", "X-AB: 2"}, "X-A:", {"X-AB: 2"}},
        {"a prefix field stays", {"Tolerance: 1", "To: x"}, "To", {"Tolerance: 1"}},
        {"absent field", {"To: x"}, "Cc", {"To: x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TmsHeaders lines = c.lines;
        RemoveHeader(lines, c.name);
        EXPECT_EQ(lines, c.expected);
    }
}

// GetParamValue, GetMimeType ---------------------------------------------------------------

TEST(GetParamValue, ReadsQuotedAndUnquotedValues)
{
    // A parameter whose full name matches is preferred over one where the name is only the tail of
    // a longer name or sits inside another quoted value. A match inside a longer word such as
    // filename is used only when nothing else fits. Quoted values keep blanks and ';', while
    // unquoted ones end at ';'. An unclosed quote gives the rest of the text, and a name without
    // '=' gives an empty string.
    struct Case {
        const char* what;
        const char* param;
        const char* value;
        const char* expected;
    } const cases[] = {
        {"quoted boundary", "boundary", "multipart/mixed; boundary=\"=_a b;c\"", "=_a b;c"},
        {"unquoted followed by ; and another parameter", "boundary",
         "multipart/mixed; boundary=abc; charset=x", "abc"},
        {"unquoted followed by ; without a blank", "boundary", "multipart/mixed; boundary=abc;charset=x", "abc"},
        {"unquoted at the end", "charset", "text/plain; charset=iso-8859-1", "iso-8859-1"},
        {"blanks around the =", "name", "application/pdf; name = \"a b.pdf\"", "a b.pdf"},
        {"name compared without case", "BOUNDARY", "multipart/mixed; Boundary=\"x\"", "x"},
        {"missing parameter", "boundary", "text/plain; charset=us-ascii", ""},
        {"the real parameter wins over a longer name", "boundary",
         "multipart/mixed; x-boundary=wrong; boundary=\"right\"", "right"},
        {"the real parameter wins over a quoted value", "name",
         "application/pdf; x-note=\"name=wrong\"; name=right.pdf", "right.pdf"},
        {"inside a longer word when nothing else fits", "name", "attachment; filename=\"a.txt\"", "a.txt"},
        {"quote without end gives the rest", "name", "x; name=\"a.txt", "a.txt"},
        {"name at the very end", "name", "x; name", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetParamValue(c.param, c.value), c.expected);
    }
}

// The type is the trimmed text before the first ';', whether or not a blank follows it.
TEST(GetMimeType, TakesTheTypeToken)
{
    EXPECT_EQ(GetMimeType("text/plain; charset=us-ascii"), "text/plain");
    EXPECT_EQ(GetMimeType("multipart/mixed;boundary=x"), "multipart/mixed");
    EXPECT_EQ(GetMimeType(" text/html "), "text/html");
    EXPECT_EQ(GetMimeType(""), "");
}

// ParseAddress, SplitAddress, StripQuotes --------------------------------------------------

TEST(ParseAddress, ReadsTheUsualForms)
{
    // Angle brackets or parentheses mark the address, and the rest becomes the name without its
    // quotes. A '>' before the '<', or a '<' inside quotes, does not end the address. Without a
    // closing '>' no address is taken and the whole text becomes the name, while a missing ')' is
    // tolerated. After a plain address, a comma or semicolon starts the name.
    struct Case {
        const char* what;
        std::string text;
        std::string address;
        std::string name;
    } const cases[] = {
        {"name and angle brackets", "John Doe <john@x.org>", "john@x.org", "John Doe"},
        {"address and name in parentheses", "john@x.org (John Doe)", "john@x.org", "John Doe"},
        {"quoted name loses its quotes", "\"John Doe\" <john@x.org>", "john@x.org", "John Doe"},
        {"single-quoted name", "'John Doe' <john@x.org>", "john@x.org", "John Doe"},
        {"angle brackets only", "<john@x.org>", "john@x.org", ""},
        {"name after the address", "<john@x.org> John", "john@x.org", "John"},
        {"no closing bracket", "John <john@x.org", "", "John <john@x.org"},
        {"a > before the < does not end the address", "a>b <john@x.org>", "john@x.org", "a>b"},
        {"a < inside the quoted name", "\"Doe <work>\" <john@x.org>", "john@x.org", "Doe <work>"},
        {"parenthesis without its end", "john@x.org (John", "john@x.org", "John"},
        {"comma form", "john@x.org, John", "john@x.org", "John"},
        {"semicolon form", "john@x.org; John", "john@x.org", "John"},
        {"plain address stays as it is", "john@x.org", "john@x.org", ""},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The address starts with old values, so each case shows that both fields are overwritten,
        // with empty strings where the text supplies nothing.
        TmsMailAddress address("old@old", "Old");
        ParseAddress(c.text, address);
        EXPECT_EQ(address.Address(), c.address);
        EXPECT_EQ(address.Name(), c.name);
    }
}

// The two fields are cut separately, 300 bytes each becoming 255.
TEST(ParseAddress, FieldsKeepAtMost255Bytes)
{
    TmsMailAddress address;
    ParseAddress(std::string(300, 'n') + " <" + std::string(300, 'a') + ">", address);
    EXPECT_EQ(address.Name(), std::string(255, 'n'));
    EXPECT_EQ(address.Address(), std::string(255, 'a'));
}

// Blanks inside the quotes and inside the angle brackets are trimmed as well.
TEST(SplitAddress, TrimsBothFields)
{
    std::string address, name;
    SplitAddress("  \" John \"  < john@x.org > ", address, name);
    EXPECT_EQ(address, "john@x.org");
    EXPECT_EQ(name, "John");
}

TEST(StripQuotes, RemovesBlanksThenDoubleThenSingleQuotes)
{
    // Blanks go first, then one layer of double quotes, then one of single quotes. So single
    // quotes inside double quotes are both removed, but double quotes inside single quotes stay. A
    // lone leading quote is removed, and an apostrophe inside a word is kept.
    struct Case {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"  \"abc\"  ", "abc"}, {"'abc'", "abc"},    {"\"'abc'\"", "abc"}, {"'\"abc\"'", "\"abc\""},
        {"\"abc", "abc"},       {"O'Brien", "O'Brien"}, {"\"", ""},         {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StripQuotes(c.text), c.expected);
    }
}

// GetWord, GetIntWord, AddBackslash --------------------------------------------------------

TEST(GetWord, SkipsBlankSeparatedWords)
{
    // n counts words from 0 and treats each run of blanks as one separator, leading blanks
    // included. With firstOnly false the result is the rest of the text from word n. Asking past
    // the last word gives an empty string.
    struct Case {
        const char* text;
        int n;
        bool firstOnly;
        const char* expected;
    } const cases[] = {
        {"+OK 3 1200", 1, true, "3"},    {"+OK 3 1200", 2, true, "1200"},   {"+OK 3 1200", 1, false, "3 1200"},
        {"+OK 3 1200", 0, true, "+OK"},  {"+OK 3 1200", 3, true, ""},       {"+OK  3   1200 ", 2, true, "1200"},
        {"  +OK 3", 1, true, "3"},       {"", 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.n));
        EXPECT_EQ(GetWord(c.text, c.n, c.firstOnly), c.expected);
    }
}

TEST(GetIntWord, ReadsNumbersAndGivesMinusOneOtherwise)
{
    // The largest signed 64-bit value is the limit. One more than it, a longer number, a sign,
    // letters, trailing letters and a missing word all give -1.
    struct Case {
        const char* text;
        int n;
        long long expected;
    } const cases[] = {
        {"+OK 3 1200", 1, 3},
        {"+OK 3 1200", 2, 1200},
        {"+OK 3 5000000000", 2, 5000000000LL},
        {"+OK 9223372036854775807", 1, 9223372036854775807LL},
        {"+OK 9223372036854775808", 1, -1},
        {"+OK 99999999999999999999999", 1, -1},
        {"+OK abc", 1, -1},
        {"+OK 12x", 1, -1},
        {"+OK -5", 1, -1},
        {"+OK", 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetIntWord(c.text, c.n), c.expected);
    }
}

// A '/' is added only when the text does not already end in one, and empty text stays empty.
TEST(AddBackslash, EndsAFolderWithTheSeparator)
{
    EXPECT_EQ(AddBackslash("/home/a"), "/home/a/");
    EXPECT_EQ(AddBackslash("/home/a/"), "/home/a/");
    EXPECT_EQ(AddBackslash(""), "");
}

// Hostile input ----------------------------------------------------------------------------

TEST(HeaderFunctions, SurviveHostileInput)
{
    // Each input stresses one parser: 100 KiB of plain text, of quotes, of commas, of '<' or of
    // '(', many escaped quotes, many encoding starts, a long run of blanks, repeated parameter
    // names, and NUL bytes inside a field. No call may throw, and the value, each address entry
    // and the parsed name must each stay within 255 bytes.
    const std::string big(100 * 1024, 'x');
    const char nulText[] = "To: a\0b@c.d, \"\0\" <e@f>";
    // sizeof counts the closing NUL, so one is subtracted, and building from the array keeps both
    // inner NULs.
    const std::string nul(nulText, sizeof nulText - 1);
    const std::string inputs[] = {
        big,
        "To: " + big,
        "To: " + std::string(100 * 1024, '"'),
        "To: " + std::string(100 * 1024, ','),
        [] { std::string s = "To: \""; for (int i = 0; i < 30000; ++i) s += "\\\","; return s; }(),
        [] { std::string s; for (int i = 0; i < 30000; ++i) s += "=?a"; return s; }(),
        std::string(100 * 1024, '<'),
        std::string(100 * 1024, '('),
        "x; " + std::string(50 * 1024, ' ') + "name",
        [] { std::string s; for (int i = 0; i < 20000; ++i) s += "name "; return s; }(),
        nul,
        "",
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.substr(0, 20));
        // The three lines are a To field, its continuation and a line that starts with the raw
        // input.
        TmsHeaders lines = {"To: " + input, " " + input, input};
        EXPECT_LE(GetHeaderValue(lines, "To").size(), 255u);
        TStringList list;
        GetHeaderAddresses(lines, "To", list);
        for (const auto& entry : list)
            EXPECT_LE(entry.size(), 255u);
        TmsMailAddress address;
        ParseAddress(input, address);
        EXPECT_LE(address.Name().size(), 255u);
        // These three results are not checked; the calls only have to return.
        GetParamValue("name", input);
        GetMimeType(input);
        GetIntWord(input, 3);
        // Only the first field and its blank-led continuation are removed, so the third line,
        // which does not start with a blank, remains in each case.
        RemoveHeader(lines, "To");
        EXPECT_EQ(lines.size(), 1u);
    }
}

}  // namespace

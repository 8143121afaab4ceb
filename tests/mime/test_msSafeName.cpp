// Attachment names from received mail reduced to safe file names.
#include <gtest/gtest.h>

#include <string>

#include "mime/msSafeName.h"
#include "mime/msText.h"

namespace {

// Each case passes one raw name to SafeFileName and compares the whole result. Only the text after
// the last '/' or '\' survives, and each control byte becomes '_'. A name left empty, or made only
// of dots and blanks, falls back to "attachment". Bytes that are not UTF-8 are turned into UTF-8,
// and valid UTF-8 and inner blanks are kept.
TEST(SafeFileName, KeepsOnlyAPlainLastComponent)
{
    // name is a std::string so that a case can carry a NUL byte; the control-character name is
    // therefore built with length 10. Literals are split after \x7F and \x9F because a hex escape
    // would otherwise swallow the following d or e.
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    } const cases[] = {
        {"plain name", "report.pdf", "report.pdf"},
        {"unix folders", "/etc/passwd", "passwd"},
        {"windows folders", "C:\\Windows\\system32\\evil.dll", "evil.dll"},
        {"climbing out", "../../.bashrc", ".bashrc"},
        {"mixed separators", "a\\b/c\\d.txt", "d.txt"},
        {"control characters", std::string("a\tb\r\nc\x7F" "d\0e", 10), "a_b__c_d_e"},
        {"empty", "", "attachment"},
        {"folder only", "docs/", "attachment"},
        {"dot", ".", "attachment"},
        {"dot dot", "..", "attachment"},
        {"dot dot after folders", "a/b/..", "attachment"},
        {"dots and blanks", " . .. ", "attachment"},
        {"UTF-8 kept", "Gr\xC3\xBC\xC3\x9F" "e.txt", "Gr\xC3\xBC\xC3\x9F" "e.txt"},
        {"blanks inside kept", "my report.pdf", "my report.pdf"},
        {"Latin-1 made UTF-8", "Fr\xF6sche.txt", "Fr\xC3\xB6sche.txt"},
        {"windows-1252 quotes made UTF-8", "\x93x\x94.txt", "\xE2\x80\x9Cx\xE2\x80\x9D.txt"},
        {"Latin-1 after a folder", "C:\\Post\\\xC4pfel.doc", "\xC3\x84pfel.doc"},
        {"UTF-8 and Latin-1 mixed", "\xC3\xBC-\xFC.txt", "\xC3\xBC-\xC3\xBC.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SafeFileName(c.name), c.expected);
    }
}

// 200 two-byte characters make 400 bytes, and a cut at 255 would split the 128th character, so 254
// remain. 300 dots plus x are cut to 255 dots first, which leaves nothing but dots and so gives
// the fallback name.
TEST(SafeFileName, CutsTo255BytesWithoutSplittingACharacter)
{
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xC3\xA4";
    std::string safe = SafeFileName(name);
    EXPECT_EQ(safe.size(), 254u);
    EXPECT_TRUE(IsValidUtf8(safe));
    EXPECT_EQ(SafeFileName(std::string(300, '.') + "x"), "attachment");
    // A Latin-1 name of 255 bytes doubles as UTF-8 and is cut again.
    const std::string latin1 = SafeFileName(std::string(255, '\xE4'));
    // The 255 bytes grow to 510 after conversion, and the cut backs up to the last whole character
    // below 255, giving 254.
    EXPECT_EQ(latin1.size(), 254u);
    EXPECT_TRUE(IsValidUtf8(latin1));
}

}  // namespace

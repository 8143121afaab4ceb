// The message model: computed content type, validation, attachment naming, loading twice,
// copying, and saving attachments safely.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MessageSamples.h"
#include "mime/msExceptions.h"
#include "mime/msmsg.h"

namespace {

namespace fs = std::filesystem;
using samples::AddAttachment;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is passed through data() and
    // read back afterwards. Failure throws, so no test runs against a missing folder.
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "msmsg-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The destructor removes the whole tree, and copying is deleted so that one object alone owns
    // that removal.
    ~TempFolder() { fs::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return path_; }
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        // Binary mode lets line ends and NUL bytes reach the file unchanged, and the temporary
        // stream is closed at the end of the statement.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }

private:
    fs::path path_;
};

// Reads the whole file in binary mode into one string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Computed content type ---------------------------------------------------------------------

struct ContentTypeCase {
    const char* what;
    std::vector<std::string> body;
    std::vector<std::string> attachments;  // file names; each gets the type of its extension
    TmsMsgEncoding encoding;
    const char* stored;                    // nullptr: leave the stored value alone
    const char* expected;
};

// Body plus attachments, or two attachments, give multipart/mixed, and a single attachment without
// body gives its own type. A lone _htmbody.htm or _rtfbody.rtf, as the last name component in any
// case, gives text/html or text/rtf. Names starting with _alt. give multipart/alternative only
// when all attachments have one. Uuencoded messages have no type, and the stored value counts only
// for a body without attachments.
TEST(ComputedContentType, FollowsBodyAndAttachments)
{
    const ContentTypeCase cases[] = {
        {"body and one attachment", {"Hi"}, {"report.pdf"}, meMIME, nullptr, "multipart/mixed"},
        {"no body, one attachment: its own type", {}, {"report.pdf"}, meMIME, nullptr, "application/pdf"},
        {"no body, two attachments", {}, {"report.pdf", "notes.txt"}, meMIME, nullptr, "multipart/mixed"},
        {"no body, no attachment", {}, {}, meMIME, nullptr, "text/plain"},
        {"HTML body file with folder, upper case", {}, {"C:\\Temp\\_HTMBODY.HTM"}, meMIME, nullptr, "text/html"},
        {"RTF body file", {}, {"/tmp/_rtfbody.rtf"}, meMIME, nullptr, "text/rtf"},
        {"HTML body file next to body lines", {"Hi"}, {"_htmbody.htm"}, meMIME, nullptr, "multipart/mixed"},
        {"HTML body file next to another attachment", {}, {"_htmbody.htm", "a.pdf"}, meMIME, nullptr,
         "multipart/mixed"},
        {"leading alternative and a PDF with body", {"Hi"}, {"_alt.0", "report.pdf"}, meMIME, nullptr,
         "multipart/mixed"},
        {"only alternatives", {"Hi"}, {"_alt.0", "_alt.1"}, meMIME, nullptr, "multipart/alternative"},
        {"only alternatives, no body", {}, {"_alt.0", "_alt.1"}, meMIME, nullptr, "multipart/alternative"},
        {"alternative names compared without case, last component", {"Hi"}, {"x/_ALT.0"}, meMIME, nullptr,
         "multipart/alternative"},
        {"a folder named _alt. does not count", {"Hi"}, {"_alt.x/report.pdf"}, meMIME, nullptr, "multipart/mixed"},
        {"uuencoded message", {"Hi"}, {"report.pdf"}, meUU, nullptr, ""},
        {"uuencoded message without attachment", {"Hi"}, {}, meUU, nullptr, ""},
        {"body alone: the stored value", {"<p>Hi</p>"}, {}, meMIME, "text/html", "text/html"},
        {"body alone, stored value empty", {"Hi"}, {}, meMIME, "", "text/plain"},
        {"no body: the stored value does not count", {}, {}, meMIME, "text/html", "text/plain"},
        {"attachments: the stored value does not count", {"Hi"}, {"a.pdf"}, meMIME, "text/html", "multipart/mixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TmsMessage message;
        message.SetBody(c.body);
        // SetFileName also fills each item's type from its extension, and that type is what the
        // single-attachment cases return.
        for (const std::string& name : c.attachments) {
            auto item = std::make_unique<TmsAttItem>();
            item->SetFileName(name);
            message.Attachments().Add(std::move(item));
        }
        message.SetEncoding(c.encoding);
        if (c.stored)
            message.SetContentType(c.stored);
        EXPECT_EQ(message.ContentType(), c.expected);
    }
}

// The stored type is read back in lower case. Clear drops it, so a plain body gives text/plain
// again.
TEST(ComputedContentType, StoredValueIsLowerCaseAndClearedByClear)
{
    TmsMessage message;
    EXPECT_EQ(message.ContentType(), "text/plain");
    message.Body() = {"<html>"};
    message.SetContentType("TEXT/HTML");
    EXPECT_EQ(message.ContentType(), "text/html");
    message.Clear();
    message.Body() = {"plain again"};
    EXPECT_EQ(message.ContentType(), "text/plain");
}

// SetAttachments copies each item's fields and its data, so changing the source list's buffer
// afterwards leaves the copy as it was. An empty list removes the attachments, and with only a
// body left the type falls back to text/plain.
TEST(ComputedContentType, SettingAttachmentsCopiesThemAndStoresMixedOrPlain)
{
    TmsAttList list;
    list.Add(samples::Attachment("dir/report.pdf", "application/x-custom", 2, "data"));
    list.Items(0).SetContentID("report@example");
    TmsMessage message;
    message.Body() = {"Hi"};
    message.SetAttachments(list);
    ASSERT_EQ(message.Attachments().Count(), 1u);
    const TmsAttItem& copy = message.Attachments().Items(0);
    EXPECT_EQ(copy.FileName(), "dir/report.pdf");
    EXPECT_EQ(copy.ContentType(), "application/x-custom");
    EXPECT_EQ(copy.Encoding(), 2);
    EXPECT_EQ(copy.Data().Bytes(), "data");
    EXPECT_EQ(copy.ContentID(), "report@example");
    list.Items(0).Data().Buffer() = "changed";
    EXPECT_EQ(copy.Data().Bytes(), "data");

    message.SetAttachments(TmsAttList());
    EXPECT_EQ(message.Attachments().Count(), 0u);
    EXPECT_EQ(message.ContentType(), "text/plain");
}

// Validation --------------------------------------------------------------------------------

std::string ValidationError(const TmsCustomMessage& message)
{
    // Returns the message of the EMessageError that Validate raises, or an empty string when it
    // raises none. Other exception types are not caught and fail the test.
    try {
        message.Validate();
    } catch (const EMessageError& error) {
        return error.Message();
    }
    return "";
}

// A name alone does not pass the sender check, and a recipient without an address does not count.
TEST(Validate, MessageNeedsSenderAndOneRecipientAddress)
{
    TmsMessage message;
    EXPECT_EQ(ValidationError(message), "The address of sender is required");
    message.Sender().SetName("Only a name");
    EXPECT_EQ(ValidationError(message), "The address of sender is required");
    message.Sender().SetAddress("me@example.com");
    EXPECT_EQ(ValidationError(message), "At least one Recipient, CC or BCC must be entered");
    message.Recipients().AddAddress("", "Name without address");
    EXPECT_EQ(ValidationError(message), "At least one Recipient, CC or BCC must be entered");
}

TEST(Validate, AnyOfToCcBccWithAnAddressIsEnough)
{
    // which picks the To, CC or BCC list in turn. Each list gets an entry without an address, then
    // one with an address.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        TmsMessage message;
        message.Sender().SetAddress("me@example.com");
        TmsAddressList& list = which == 0 ? message.Recipients() : which == 1 ? message.CC() : message.BCC();
        list.AddAddress("", "empty");
        list.AddAddress("you@example.com", "");
        EXPECT_EQ(ValidationError(message), "");
    }
}

// The checks run in a fixed order (sender, newsgroups, subject), so each fix reveals the next
// message.
TEST(Validate, ArticleNeedsSenderNewsgroupsAndSubject)
{
    TmsArticle article;
    EXPECT_EQ(ValidationError(article), "The address of sender is required");
    article.Sender().SetAddress("me@example.com");
    EXPECT_EQ(ValidationError(article), "Newsgroup header is required");
    article.SetNewsGroups("comp.mail.misc");
    EXPECT_EQ(ValidationError(article), "Subject header is required");
    article.SetSubject("Hello");
    EXPECT_EQ(ValidationError(article), "");
}

// Attachment names --------------------------------------------------------------------------

struct FileNameCase {
    const char* name;
    const char* contentType;
    int encoding;
};

// Only extensions that every mime.types list and the built-in table agree on: the machine's
// list wins, and some name .rtf "application/rtf".
TEST(AttItemSetFileName, TypeFromExtensionAndEncodingFromType)
{
    // The name is stored exactly as given, folder and case included. Text types, PDF and unknown
    // types, and message/rfc822 give the encodings listed. An unknown or missing extension gives
    // application/octet-stream.
    const FileNameCase cases[] = {
        {"notes.txt", "text/plain", 2},
        {"C:\\Docs\\NOTES.TXT", "text/plain", 2},
        {"page.htm", "text/html", 2},
        {"forwarded.eml", "message/rfc822", 0},
        {"report.pdf", "application/pdf", 1},
        {"archive.qqqunknown", "application/octet-stream", 1},
        {"no-extension", "application/octet-stream", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TmsAttItem item;
        item.SetFileName(c.name);
        EXPECT_EQ(item.FileName(), c.name);
        EXPECT_EQ(item.ContentType(), c.contentType);
        EXPECT_EQ(item.Encoding(), c.encoding);
    }
}

TEST(AttItemSetFileName, EmptyNameChangesNothingElse)
{
    TmsAttItem item;
    item.SetContentType("image/png");
    item.SetEncoding(1);
    // This call overwrites type and encoding from the .txt extension, so both are set again before
    // the empty name is tried.
    item.SetFileName("a.txt");
    item.SetContentType("image/png");
    item.SetEncoding(1);
    item.SetFileName("");
    EXPECT_EQ(item.FileName(), "");
    EXPECT_EQ(item.ContentType(), "image/png");
    EXPECT_EQ(item.Encoding(), 1);
}

TEST(AttItemAssign, CopiesNameAsItIsWithoutLookup)
{
    // Assign keeps the source's type even though the .txt name would give text/plain through
    // SetFileName, and it copies the data with its NUL byte.
    auto source = samples::Attachment("notes.txt", "application/x-own", 0, std::string("a\0b", 3));
    source->SetContentID("notes@example");
    TmsAttItem copy;
    copy.Assign(*source);
    EXPECT_EQ(copy.ContentID(), "notes@example");
    EXPECT_EQ(copy.FileName(), "notes.txt");
    EXPECT_EQ(copy.ContentType(), "application/x-own");
    EXPECT_EQ(copy.Encoding(), 0);
    EXPECT_EQ(copy.Data().Bytes(), std::string("a\0b", 3));
}

TEST(AttListAddFile, ReadsTheWholeFile)
{
    TempFolder folder;
    // 14 bytes, including a NUL, a 0xFF byte and a CR LF, must all come back unchanged. The type
    // and encoding follow from the .pdf name, as with SetFileName.
    std::string bytes("binary\0\xFF\r\ndata", 14);
    folder.WriteFile("data.pdf", bytes);
    TmsAttList list;
    list.AddFile((folder.Path() / "data.pdf").string());
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Items(0).Data().Bytes(), bytes);
    EXPECT_EQ(list.Items(0).ContentType(), "application/pdf");
    EXPECT_EQ(list.Items(0).Encoding(), 1);
}

TEST(AttListAddFile, MissingFileRaisesAndAppendsNothing)
{
    TempFolder folder;
    TmsAttList list;
    // The open error is raised before anything is added, so the list stays empty.
    EXPECT_THROW(list.AddFile((folder.Path() / "missing.txt").string()), EFOpenError);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(AttListDelete, RemovesOneEntryAndRefusesABadIndex)
{
    TmsAttList list;
    list.Add(samples::Attachment("a", "x/y", 1, "1"));
    list.Add(samples::Attachment("b", "x/y", 1, "2"));
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Items(0).FileName(), "b");
    // Index 1 is past the single remaining item, so Delete throws and leaves the list as it was.
    EXPECT_THROW(list.Delete(1), EmsError);
    EXPECT_EQ(list.Count(), 1u);
}

// Version -----------------------------------------------------------------------------------

TEST(Version, AlwaysReads202)
{
    // SetVersion is accepted, but Version keeps returning 2.02, for a message and an article
    // alike.
    TmsMessage message;
    EXPECT_EQ(message.Version(), "2.02");
    message.SetVersion("9.99");
    EXPECT_EQ(message.Version(), "2.02");
    TmsArticle article;
    article.SetVersion("");
    EXPECT_EQ(article.Version(), "2.02");
}

// Loading -----------------------------------------------------------------------------------

TEST(LoadFromFile, SecondMessageSetsPriorityAnewButKeepsTheReceiptRequest)
{
    TempFolder folder;
    folder.WriteFile("first.eml", samples::Crlf({"From: a@example.com", "To: b@example.com", "X-Priority: 1",
                                                 "Return-receipt-to: <a@example.com>", "Subject: First", "",
                                                 "first body"}));
    folder.WriteFile("second.eml",
                     samples::Crlf({"From: c@example.com", "To: d@example.com", "Subject: Second", "", "second body"}));
    TmsMessage message;
    message.LoadFromFile((folder.Path() / "first.eml").string());
    // The first file's X-Priority: 1 gives ptHigh, and its Return-receipt-to line turns the
    // receipt request on.
    EXPECT_EQ(message.Priority(), ptHigh);
    EXPECT_TRUE(message.ReturnReceipt());

    message.LoadFromFile((folder.Path() / "second.eml").string());
    // Clear keeps priority and receipt, but ParseHeaders sets the priority from whatever headers
    // it gets, so the second file without X-Priority gives ptNormal. The receipt flag is left
    // alone when no receipt header is present, so it stays true.
    EXPECT_EQ(message.Priority(), ptNormal);
    EXPECT_TRUE(message.ReturnReceipt());
    // Everything else is cleared before the second reading.
    EXPECT_EQ(message.Sender().Address(), "c@example.com");
    ASSERT_EQ(message.Recipients().Count(), 1u);
    EXPECT_EQ(message.Recipients().Items(0).Address(), "d@example.com");
    EXPECT_EQ(message.Subject(), "Second");
    EXPECT_EQ(message.Body(), TStringList{"second body"});
}

TEST(LoadFromFile, MissingFileRaises)
{
    TempFolder folder;
    TmsMessage message;
    EXPECT_THROW(message.LoadFromFile((folder.Path() / "none.eml").string()), EFOpenError);
}

TEST(LoadFromStream, ReadsFromTheFirstByteWhateverThePosition)
{
    TmsMemoryStream stream(samples::Crlf({"From: a@example.com", "Subject: Hi", "", "body"}));
    // Seeking to the end first shows that loading rewinds the stream itself.
    stream.Seek(0, TSeekOrigin::soEnd);
    TmsMessage message;
    message.LoadFromStream(stream);
    EXPECT_EQ(message.Subject(), "Hi");
    EXPECT_EQ(message.Body(), TStringList{"body"});
}

TEST(LoadFromStream, DoesNotClearTheMessageFirst)
{
    // Loading from bytes adds to what the message already holds: the recipient set beforehand
    // stays first, and the parsed one is appended.
    TmsMessage message;
    message.Recipients().AddAddress("kept@example.com", "");
    message.LoadFromBytes(samples::Crlf({"From: a@example.com", "To: b@example.com", "", "body"}));
    ASSERT_EQ(message.Recipients().Count(), 2u);
    EXPECT_EQ(message.Recipients().Items(0).Address(), "kept@example.com");
    EXPECT_EQ(message.Recipients().Items(1).Address(), "b@example.com");
}

// Header parsing ----------------------------------------------------------------------------

TEST(ParseHeaders, FillsTheFieldsOfAMessage)
{
    TmsMessage message;
    // These are set before parsing, so the checks show that an empty Subject field and the lack of
    // a receipt header leave both values as they were.
    message.SetSubject("kept when the header is empty");
    message.SetReturnReceipt(true);
    const TmsHeaders lines = {"From: \"Ann\" <ann@example.com>", "To: b@example.com,", " c@example.com",
                              "CC: d@example.com", "Bcc: e@example.com", "Subject:", "X-Priority: 5",
                              "X-Mailer: test"};
    // The To field's continuation line adds a second recipient, X-Priority 5 gives ptLow, and the
    // lines are kept unchanged as the message's headers.
    message.ParseHeaders(lines);
    EXPECT_EQ(message.Sender(), TmsMailAddress("ann@example.com", "Ann"));
    ASSERT_EQ(message.Recipients().Count(), 2u);
    EXPECT_EQ(message.Recipients().Items(1).Address(), "c@example.com");
    ASSERT_EQ(message.CC().Count(), 1u);
    ASSERT_EQ(message.BCC().Count(), 1u);
    EXPECT_EQ(message.Subject(), "kept when the header is empty");
    EXPECT_EQ(message.Priority(), ptLow);
    EXPECT_TRUE(message.ReturnReceipt());
    EXPECT_EQ(message.Headers(), lines);
}

TEST(ParseHeaders, PriorityIsExactlyOneOrFive)
{
    // Only the exact values 1 and 5 change the priority. Any other value, including "1 (Highest)",
    // or no X-Priority field at all gives ptNormal, although each case starts at ptHigh.
    const std::pair<const char*, TmsPriority> cases[] = {
        {"X-Priority: 1", ptHigh}, {"X-Priority: 5", ptLow}, {"X-Priority: 3", ptNormal},
        {"X-Priority: 1 (Highest)", ptNormal}, {"X-Other: 1", ptNormal}};
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        TmsMessage message;
        message.SetPriority(ptHigh);
        message.ParseHeaders({line});
        EXPECT_EQ(message.Priority(), expected);
    }
}

TEST(ParseHeaders, FillsTheFieldsOfAnArticle)
{
    // Besides sender and subject, an article takes its newsgroups, path and message id from their
    // own header fields.
    TmsArticle article;
    article.ParseHeaders({"From: Ann <ann@example.com>", "Newsgroups: comp.mail.misc", "Path: news!ann",
                          "Message-ID: <1@example.com>", "Subject: News"});
    EXPECT_EQ(article.Sender().Address(), "ann@example.com");
    EXPECT_EQ(article.NewsGroups(), "comp.mail.misc");
    EXPECT_EQ(article.Path(), "news!ann");
    EXPECT_EQ(article.MessageID(), "<1@example.com>");
    EXPECT_EQ(article.Subject(), "News");
}

// Clearing and copying ----------------------------------------------------------------------

TEST(Clear, EmptiesTheMessageButKeepsPriorityAndReceipt)
{
    // Each field is moved away from its default first, so the checks show what Clear resets: the
    // encoding goes back to meMIME, the character set to csUSASCII, and the rest is emptied.
    // Priority and the receipt request survive.
    auto message = samples::SimpleMessage();
    message->CC().AddAddress("cc@example.com", "");
    message->BCC().AddAddress("bcc@example.com", "");
    message->Headers() = {"X-Mailer: test"};
    AddAttachment(*message, "a.pdf", "application/pdf", 1, "x");
    message->SetEncoding(meUU);
    message->SetCharSet(csISO2022jp);
    message->SetPriority(ptHigh);
    message->SetReturnReceipt(true);
    message->Clear();
    EXPECT_TRUE(message->Body().empty());
    EXPECT_EQ(message->Attachments().Count(), 0u);
    EXPECT_EQ(message->Sender(), TmsMailAddress());
    EXPECT_TRUE(message->Headers().empty());
    EXPECT_EQ(message->Subject(), "");
    EXPECT_EQ(message->Recipients().Count() + message->CC().Count() + message->BCC().Count(), 0u);
    EXPECT_EQ(message->Encoding(), meMIME);
    EXPECT_EQ(message->CharSet(), csUSASCII);
    EXPECT_EQ(message->Priority(), ptHigh);
    EXPECT_TRUE(message->ReturnReceipt());
}

TEST(Clear, ArticleKeepsMessageIdAndPath)
{
    TmsArticle article;
    article.SetNewsGroups("a.b");
    article.SetMessageID("<id>");
    article.SetPath("p");
    // Clear empties the newsgroups, while the message id and path survive.
    article.Clear();
    EXPECT_EQ(article.NewsGroups(), "");
    EXPECT_EQ(article.MessageID(), "<id>");
    EXPECT_EQ(article.Path(), "p");
}

TEST(Assign, CopiesEveryFieldDeeply)
{
    // Each field is set away from its default so that each comparison below can show it was
    // copied.
    auto source = samples::SimpleMessage({"line 1", "line 2"});
    source->CC().AddAddress("cc@example.com", "CC");
    source->BCC().AddAddress("bcc@example.com", "BCC");
    source->Headers() = {"X-Mailer: test"};
    AddAttachment(*source, "a.pdf", "application/pdf", 1, "pdf");
    source->SetCharSet(csISO8859);
    source->SetPriority(ptLow);
    source->SetReturnReceipt(true);
    source->SetTag(7);

    TmsMessage copy;
    copy.Assign(*source);
    EXPECT_EQ(copy.Sender(), source->Sender());
    EXPECT_EQ(copy.Subject(), "Sample");
    EXPECT_EQ(copy.Body(), source->Body());
    EXPECT_EQ(copy.Headers(), source->Headers());
    EXPECT_EQ(copy.Recipients().Items(0), source->Recipients().Items(0));
    EXPECT_EQ(copy.CC().Items(0), source->CC().Items(0));
    EXPECT_EQ(copy.BCC().Items(0), source->BCC().Items(0));
    EXPECT_EQ(copy.CharSet(), csISO8859);
    EXPECT_EQ(copy.Priority(), ptLow);
    EXPECT_TRUE(copy.ReturnReceipt());
    EXPECT_EQ(copy.Tag(), 7);
    EXPECT_EQ(copy.ContentType(), "multipart/mixed");
    ASSERT_EQ(copy.Attachments().Count(), 1u);

    // Changing the source after Assign must not reach the copy, which shows that attachments and
    // addresses were copied rather than shared.
    source->Attachments().Items(0).Data().Buffer() = "changed";
    source->Recipients().Items(0).SetAddress("changed@example.com");
    EXPECT_EQ(copy.Attachments().Items(0).Data().Bytes(), "pdf");
    EXPECT_EQ(copy.Recipients().Items(0).Address(), "to@example.org");
}

TEST(Assign, TakesTheSourcesComputedContentType)
{
    // The stored text/html counts because the source has a body and no attachments, and the copy
    // reports the same.
    TmsMessage source;
    source.Body() = {"<p>x</p>"};
    source.SetContentType("text/html");
    TmsMessage copy;
    copy.Assign(source);
    EXPECT_EQ(copy.ContentType(), "text/html");
}

TEST(Assign, BetweenArticleAndMessage)
{
    TmsArticle article;
    article.SetNewsGroups("comp.mail.misc");
    article.SetSubject("News");
    article.Headers() = {"Path: x"};
    TmsMessage message;
    // The recipient added beforehand survives message.Assign(article), while subject and headers
    // are taken from the article.
    message.Recipients().AddAddress("kept@example.com", "");
    message.Assign(article);
    EXPECT_EQ(message.Subject(), "News");
    EXPECT_EQ(message.Headers(), TmsHeaders{"Path: x"});
    EXPECT_EQ(message.Recipients().Count(), 1u);

    TmsArticle copy;
    // Between two articles, the newsgroups are copied as well.
    copy.Assign(article);
    EXPECT_EQ(copy.NewsGroups(), "comp.mail.misc");
}

// Saving attachments ------------------------------------------------------------------------

TEST(SaveAttachment, WritesIntoTheFolderUnderTheLastComponent)
{
    TempFolder folder;
    TmsMessage message;
    // Only the last component of the Windows-style path names the file, and the binary content,
    // with its NUL and 0xFF, comes back unchanged.
    AddAttachment(message, "C:\\Docs\\report.pdf", "application/pdf", 1, std::string("%PDF\0\xFF", 6));
    message.SaveAttachment(0, folder.Path().string());
    EXPECT_EQ(ReadFile(folder.Path() / "report.pdf"), std::string("%PDF\0\xFF", 6));
    // A folder that already ends in a separator gets no second one.
    message.Attachments().Items(0).Data().Buffer() = "again";
    // Saving again overwrites the same file rather than failing or choosing another name.
    message.SaveAttachment(0, folder.Path().string() + "/");
    EXPECT_EQ(ReadFile(folder.Path() / "report.pdf"), "again");
}

TEST(SaveAttachment, NeverWritesOutsideTheFolder)
{
    // Each name on the left is saved into an inbox folder below a fresh base folder. The name on
    // the right must then be the only file anywhere under the base, which catches writes beside
    // inbox as well as outside it. The expected names match the SafeFileName cases.
    const std::pair<const char*, const char*> cases[] = {
        {"../../x", "x"},
        {"..\\..\\x", "x"},
        {"/etc/passwd", "passwd"},
        {"a/b\\c.txt", "c.txt"},
        {"..", "attachment"},
        {"dir/..", "attachment"},
        {"", "attachment"},
        {"line\nbreak.txt", "line_break.txt"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        TempFolder base;
        fs::path folder = base.Path() / "inbox";
        fs::create_directory(folder);
        TmsMessage message;
        AddAttachment(message, name, "application/octet-stream", 1, "content");
        message.SaveAttachment(0, folder.string());
        EXPECT_EQ(ReadFile(folder / expected), "content");
        std::vector<fs::path> written;
        for (const auto& entry : fs::recursive_directory_iterator(base.Path()))
            if (entry.is_regular_file())
                written.push_back(entry.path());
        EXPECT_EQ(written, std::vector<fs::path>{folder / expected});
    }
}

// A received part's name in every form senders write it reaches the disk as UTF-8.
TEST(SaveAttachment, WritesReceivedNamesInUtf8)
{
    const std::string frosche = "Fr\xC3\xB6sche.txt";
    const std::string attachment = "Content-Type: text/plain\r\nContent-Disposition: attachment; ";
    // Each case is the attachment part's header: a raw name in either encoding, an RFC 2231
    // extended parameter, or an RFC 2047 encoded word, even one with an unknown charset. Each must
    // produce the same UTF-8 file name.
    const std::pair<const char*, std::string> cases[] = {
        {"raw Latin-1 name", "Content-Type: text/plain; name=\"Fr\xF6sche.txt\""},
        {"raw Latin-1 filename", attachment + "filename=\"Fr\xF6sche.txt\""},
        {"raw UTF-8 name", "Content-Type: text/plain; name=\"Fr\xC3\xB6sche.txt\""},
        {"RFC 2231 in Latin-1", attachment + "filename*=iso-8859-1''Fr%F6sche.txt"},
        {"RFC 2231 in UTF-8", attachment + "filename*=UTF-8''Fr%C3%B6sche.txt"},
        {"RFC 2047 in Latin-1", "Content-Type: text/plain; name=\"=?iso-8859-1?Q?Fr=F6sche.txt?=\""},
        {"RFC 2047 in UTF-8", "Content-Type: text/plain; name=\"=?UTF-8?B?RnLDtnNjaGUudHh0?=\""},
        {"RFC 2047 with an unknown charset", "Content-Type: text/plain; name=\"=?x-unknown?Q?Fr=F6sche.txt?=\""},
    };
    for (const auto& [what, partHeader] : cases) {
        SCOPED_TRACE(what);
        TempFolder folder;
        TmsMessage message;
        // The message has a text body part and one attachment part whose header is the case's
        // line, so exactly one attachment is expected.
        message.LoadFromBytes("From: a@example.org\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                              "--b\r\nContent-Type: text/plain\r\n\r\nBody\r\n"
                              "--b\r\n" + partHeader + "\r\n\r\nfrogs\r\n--b--\r\n");
        ASSERT_EQ(message.Attachments().Count(), 1u);
        message.SaveAttachment(0, folder.Path().string());
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            written.push_back(entry.path().filename().string());
        // The folder must hold exactly this one name, so a name written in Latin-1, or converted
        // twice, shows up as a mismatch.
        EXPECT_EQ(written, std::vector<std::string>{frosche});
        // Only the first five bytes are compared, so whatever follows the part's text in the saved
        // data does not matter.
        EXPECT_EQ(ReadFile(folder.Path() / frosche).substr(0, 5), "frogs");
    }
}

TEST(SaveAttachment, BadIndexOrFolderRaises)
{
    TempFolder folder;
    TmsMessage message;
    AddAttachment(message, "a.txt", "text/plain", 2, "x");
    // An index past the list throws std::out_of_range. A folder that does not exist is not
    // created, and saving into it raises the create error.
    EXPECT_THROW(message.SaveAttachment(1, folder.Path().string()), std::out_of_range);
    EXPECT_THROW(message.SaveAttachment(0, (folder.Path() / "missing-folder").string()), EFCreateError);
}

}  // namespace

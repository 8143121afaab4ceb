// The safe document with hostile HTML: each document is laid out and painted offscreen, and
// nothing outside the message may be read or shown: not a device, a FIFO, a local picture or
// style sheet (by path, by file: or relative address), a network address, a qrc: resource,
// an @import, a background picture, or a data: URL beyond the bound. A picture of the
// message's own parts (cid:) and a small data: picture are shown.
#include "platform/SafeHtmlDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

// The pictures and the style sheet that must not appear are pure red, so a painted document
// shows them by its red pixels.
QByteArray RedPng()
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return bytes;
}

int RedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60)
                ++count;
        }
    return count;
}

QImage Painted(TSafeHtmlDocument& document)
{
    document.setTextWidth(400);
    document.adjustSize();
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter, QRectF(0, 0, 400, 300));
    painter.end();
    return image;
}

struct HostileCase {
    const char* Name;
    // "{DIR}" stands for the test's folder, "{PNG}" for the red picture's base64 and "{50MB}"
    // for 50 MB of base64 letters.
    std::string Html;
    bool Shown;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.Name; }

void Replace(std::string& html, const std::string& key, const std::string& value)
{
    for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + value.size()))
        html.replace(at, key.size(), value);
}

std::string Filled(std::string html, const std::string& dir, const std::string& png)
{
    Replace(html, "{DIR}", dir);
    Replace(html, "{PNG}", png);
    if (html.find("{50MB}") != std::string::npos)
        Replace(html, "{50MB}", std::string(50 * 1024 * 1024, 'A'));
    return html;
}

class SafeHtmlDocumentTest : public testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override
    {
        fs::create_directories(home_.Folder());
        const QByteArray png = RedPng();
        std::ofstream(home_.Folder() / "red.png", std::ios::binary).write(png.data(), png.size());
        std::ofstream(home_.Folder() / "red.css") << "p { background-color: #ff0000; color: #ff0000 }\n";
        ASSERT_EQ(::mkfifo((home_.Folder() / "fifo.png").c_str(), 0600), 0);
        // The relative addresses resolve against the working folder.
        oldFolder_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(home_.Folder().string()));
    }
    void TearDown() override { QDir::setCurrent(oldFolder_); }

    TestHome home_{"safehtml"};
    QString oldFolder_;
};

TEST_P(SafeHtmlDocumentTest, LaysOutAndPaintsOnlyWhatTheMessageCarries)
{
    const HostileCase& c = GetParam();
    const QByteArray png = RedPng();
    TSafeHtmlDocument document;
    document.SetPartResolver([&png](const QString& id) -> std::optional<QByteArray> {
        if (id == "red@example.org")
            return png;
        return std::nullopt;
    });
    const QString html = QString::fromStdString(Filled(c.Html, home_.Folder().string(), png.toBase64().toStdString()));
    document.setHtml(TSafeHtmlDocument::WithoutLongDataUrls(html));
    const QImage painted = Painted(document);
    EXPECT_GE(document.Requested(), 1);
    if (c.Shown) {
        EXPECT_EQ(document.Refused(), 0);
        EXPECT_GT(RedPixels(painted), 1000);
    } else {
        EXPECT_EQ(document.Refused(), document.Requested());
        EXPECT_EQ(RedPixels(painted), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, SafeHtmlDocumentTest,
    testing::Values(
        HostileCase{"DevZero", "<p>x<img src=\"file:///dev/zero\">y</p>", false},
        HostileCase{"DevZeroPath", "<p>x<img src=\"/dev/zero\">y</p>", false},
        HostileCase{"Fifo", "<p>x<img src=\"{DIR}/fifo.png\">y<img src=\"file://{DIR}/fifo.png\"></p>", false},
        HostileCase{"LocalPath", "<p>x<img src=\"{DIR}/red.png\">y</p>", false},
        HostileCase{"LocalFileUrl", "<p>x<img src=\"file://{DIR}/red.png\">y</p>", false},
        HostileCase{"Relative", "<p>x<img src=\"red.png\">y<img src=\"./red.png\"></p>", false},
        HostileCase{"Network", "<p>x<img src=\"http://127.0.0.1:9/red.png\">y</p>", false},
        HostileCase{"Qrc", "<p>x<img src=\"qrc:/qt-project.org/styles/commonstyle/images/file-16.png\">y</p>",
                    false},
        HostileCase{"StyleSheetLink", "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"{DIR}/red.css\"></head>"
                                      "<body><p>red if loaded</p></body></html>",
                    false},
        HostileCase{"StyleSheetImport", "<html><head><style>@import url(\"{DIR}/red.css\");</style></head>"
                                        "<body><p>red if loaded</p></body></html>",
                    false},
        HostileCase{"BackgroundImageCss",
                    "<p style=\"background-image: url({DIR}/red.png)\">background<br>lines<br>here</p>", false},
        HostileCase{"BackgroundAttribute",
                    "<table background=\"{DIR}/red.png\" width=200 height=100><tr><td>cell</td></tr></table>",
                    false},
        HostileCase{"UnknownCid", "<p>x<img src=\"cid:other@example.org\">y</p>", false},
        // A red picture followed by 50 MB more: it would decode if it were read.
        HostileCase{"HugeDataUrl", "<p>x<img src=\"data:image/png;base64,{PNG}{50MB}\">y</p>", false},
        HostileCase{"Cid", "<p>x<img src=\"cid:red@example.org\">y</p>", true},
        HostileCase{"SmallDataUrl", "<p>x<img src=\"data:image/png;base64,{PNG}\">y</p>", true}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.Name); });

// The loader itself refuses a long data: URL that reaches it, unread.
TEST(SafeHtmlDocument, TheLoaderRefusesALongDataUrl)
{
    const QByteArray png = RedPng();
    TSafeHtmlDocument document;
    document.setHtml("<img src=\"data:image/png;base64," + QString::fromLatin1(png.toBase64()) +
                     QString(TSafeHtmlDocument::kMaxDataUrlLength, u'A') + "\">");
    EXPECT_EQ(RedPixels(Painted(document)), 0);
    EXPECT_EQ(document.Refused(), 1);
}

TEST(SafeHtmlDocument, OnlyLongDataUrlsAreCut)
{
    const QString huge(TSafeHtmlDocument::kMaxDataUrlLength, u'A');
    const struct {
        const char* Name;
        QString Html;
        QString Expected;
    } cases[] = {
        {"short URL kept", "<img src=\"data:image/png;base64,AAAA\">", "<img src=\"data:image/png;base64,AAAA\">"},
        {"long attribute cut", "<img src=\"data:image/png;base64," + huge + "\" width=3>", "<img src=\"data:,\" width=3>"},
        {"long unquoted cut to the tag's end", "<img src=data:image/png;base64," + huge + ">", "<img src=data:,>"},
        {"long CSS url cut", "<p style='background: url( DATA:image/png," + huge + ")'>x</p>",
         "<p style='background: url( data:,)'>x</p>"},
        {"text that names data kept", "<p>Your data: " + huge + "</p>", "<p>Your data: " + huge + "</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(TSafeHtmlDocument::WithoutLongDataUrls(c.Html) == c.Expected);
    }
}

// A picture asked for again comes from what was decoded: a message with a hundred copies of
// one address asks the loader once.
TEST(SafeHtmlDocument, EachAddressIsAskedOnce)
{
    TSafeHtmlDocument document;
    QString html;
    for (int i = 0; i < 100; ++i)
        html += "<img src=\"file:///dev/zero\">";
    document.setHtml(html);
    Painted(document);
    EXPECT_EQ(document.Requested(), 1);
    EXPECT_EQ(document.Refused(), 1);
}

// A new resolver forgets the pictures of the HTML before it.
TEST(SafeHtmlDocument, ANewResolverShowsItsOwnParts)
{
    const QByteArray png = RedPng();
    TSafeHtmlDocument document;
    document.SetPartResolver([&png](const QString&) -> std::optional<QByteArray> { return png; });
    document.setHtml("<img src=\"cid:a@b\">");
    EXPECT_GT(RedPixels(Painted(document)), 1000);
    document.SetPartResolver({});
    document.setHtml("<img src=\"cid:a@b\">");
    EXPECT_EQ(RedPixels(Painted(document)), 0);
}

// A QTextBrowser's own loader reads local files when the document asks it; with the safe
// document it is never asked.
TEST(SafeHtmlDocument, ABrowserWithTheSafeDocumentShowsNoLocalPicture)
{
    TestHome home("safehtml-browser");
    fs::create_directories(home.Folder());
    const QByteArray png = RedPng();
    const fs::path picture = home.Folder() / "red.png";
    std::ofstream(picture, std::ios::binary).write(png.data(), png.size());
    QTextBrowser browser;
    auto* document = new TSafeHtmlDocument(&browser);
    browser.setDocument(document);
    browser.resize(300, 200);
    browser.setHtml(QString::fromStdString("<p>x<img src=\"" + picture.string() + "\">y</p>"));
    EXPECT_EQ(RedPixels(browser.grab().toImage()), 0);
    EXPECT_EQ(document->Refused(), 1);
}

}  // namespace

// The reader keeps one state per open group on an explicit stack (never recursion), so
// nesting costs memory only up to MaxDepth; deeper groups are counted and skipped.
#include "RtfReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QRegularExpression>
#include <QTextDocument>

#include "RtfCodePages.h"
#include "RtfDocumentBuilder.h"
#include "RtfTokenizer.h"

namespace {
constexpr std::size_t MaxDepth = 1000;
constexpr int DefaultFontSize = 24;  // half points
constexpr int MaxFontSize = 3276;
constexpr int MaxIndent = 31680;  // twips: 22 inches
constexpr int MaxUnicodeSkip = 255;
constexpr qreal TwipsPerPixel = 15.0;
constexpr qreal ListIndentPixels = 40.0;

enum class Destination { Text, Skip, FontTable, ColorTable, FieldInstruction, ListMarker, ListFormat };

struct CharProps {
    int font = -1;  // -1: the document's default font
    int size = DefaultFontSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int foreground = 0;
    int background = 0;
    int vertical = 0;  // 1 superscript, -1 subscript
    int link = -1;     // the field whose link this text is
    bool operator==(const CharProps&) const = default;
};

struct ParaProps {
    int alignment = 0;  // 0 left, 1 centre, 2 right, 3 justified
    int left = 0;
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    bool inTable = false;
    int list = 0;
    int level = 0;
};

struct State {
    Destination destination = Destination::Text;
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1;
    int field = -1;
};

struct Font {
    QString name;
    int charset = -1;
    int codePage = 0;
};

struct Field {
    QString instruction;
    QString href;
    Destination outer = Destination::Text;
    bool hasResult = false;
};

// Groups that hold no text of the document: read past them whole.
constexpr std::array<std::string_view, 69> SkippedDestinations = {
    "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnicn", "atnid", "atnref",
    "atntime", "author", "background", "bkmkend", "bkmkstart", "category", "colorschememapping", "comment",
    "company", "datafield", "datastore", "do", "doccomm", "docvar", "falt", "fchars", "filetbl", "footer",
    "footerf", "footerl", "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "generator", "header", "headerf",
    "headerl", "headerr", "info", "keywords", "latentstyles", "lchars", "levelnumbers", "leveltext", "lfolevel",
    "list", "listlevel", "listname", "listoverride", "listoverridetable", "listpicture", "listtable", "manager",
    "nonesttables", "nonshppict", "object", "operator", "panose", "pict", "pntxta", "pntxtb", "revtbl",
    "rsidtbl", "stylesheet", "subject", "template", "themedata", "title",
};

bool IsSkippedDestination(std::string_view word)
{
    return std::find(SkippedDestinations.begin(), SkippedDestinations.end(), word) != SkippedDestinations.end();
}

// Characters that RTF names by a control word.
char16_t NamedCharacter(std::string_view word)
{
    static const std::map<std::string_view, char16_t> names = {
        {"bullet", 0x2022},  {"emdash", 0x2014}, {"endash", 0x2013},  {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005}, {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"zwj", 0x200D}, {"zwnj", 0x200C},
        {"zwbo", 0x200B},    {"ltrmark", 0x200E}, {"rtlmark", 0x200F}, {"tab", u'\t'},
        {"line", QChar::LineSeparator},
    };
    auto found = names.find(word);
    return found == names.end() ? 0 : found->second;
}

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// The target of a HYPERLINK field instruction: its first argument, with a "\l" location
// as the fragment. Any other field gives no link.
QString HyperlinkTarget(const QString& instruction)
{
    QString text = instruction.trimmed();
    if (!text.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    QStringList arguments;
    qsizetype pos = 9;
    while (pos < text.size()) {
        if (text[pos].isSpace()) {
            ++pos;
            continue;
        }
        qsizetype end;
        if (text[pos] == u'"') {
            end = text.indexOf(u'"', pos + 1);
            if (end < 0)
                end = text.size();
            arguments.append(text.mid(pos + 1, end - pos - 1));
            pos = end + 1;
            continue;
        }
        end = pos;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        arguments.append(text.mid(pos, end - pos));
        pos = end;
    }
    QString target;
    QString location;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("\\l") && i + 1 < arguments.size())
            location = arguments[++i];
        else if ((argument == QLatin1String("\\o") || argument == QLatin1String("\\t")) && i + 1 < arguments.size())
            ++i;
        else if (!argument.startsWith(u'\\') && target.isEmpty())
            target = argument;
    }
    if (!location.isEmpty())
        target += u'#' + location;
    return target;
}

// How a list is numbered, from the marker text a writer put before the item ("1.", "a)",
// a bullet character).
void StyleFromMarker(const QString& marker, RtfListItem& item)
{
    QString text = marker.trimmed();
    qsizetype first = 0;
    while (first < text.size() && !text[first].isLetterOrNumber())
        ++first;
    qsizetype last = first;
    while (last < text.size() && text[last].isLetterOrNumber())
        ++last;
    QString core = text.mid(first, last - first);
    if (core.isEmpty()) {
        item.style = text == QLatin1String("o") ? QTextListFormat::ListCircle : QTextListFormat::ListDisc;
        if (text.contains(u'\u00A7') || text.contains(u'\u25AA') || text.contains(u'\u25A0'))
            item.style = QTextListFormat::ListSquare;
        return;
    }
    bool number = false;
    core.toInt(&number);
    auto isRoman = [](const QString& s, QLatin1String letters) {
        for (QChar c : s) {
            if (!QString(letters).contains(c))
                return false;
        }
        return s.size() > 1 || s == QLatin1String("i") || s == QLatin1String("I");
    };
    if (number)
        item.style = QTextListFormat::ListDecimal;
    else if (isRoman(core, QLatin1String("ivxlcdm")))
        item.style = QTextListFormat::ListLowerRoman;
    else if (isRoman(core, QLatin1String("IVXLCDM")))
        item.style = QTextListFormat::ListUpperRoman;
    else if (core.size() == 1 && core[0].isLower())
        item.style = QTextListFormat::ListLowerAlpha;
    else if (core.size() == 1 && core[0].isUpper())
        item.style = QTextListFormat::ListUpperAlpha;
    else if (core == QLatin1String("o"))
        item.style = QTextListFormat::ListCircle;
    else
        return;
    item.prefix = text.left(first);
    item.suffix = text.mid(last);
}

// The last argument of the first \o(...) of an EQ field, without its switches.
QString OverstrikeBase(const QString& instruction)
{
    qsizetype start = instruction.indexOf(QLatin1String("\\o"));
    if (start < 0)
        return {};
    start = instruction.indexOf(u'(', start);
    if (start < 0)
        return {};
    int depth = 0;
    qsizetype argument = start + 1;
    for (qsizetype i = start; i < instruction.size(); ++i) {
        QChar c = instruction[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u',' && depth == 1) {
            argument = i + 1;
        } else if (c == u')' && --depth == 0) {
            QString base = instruction.mid(argument, i - argument);
            static const QRegularExpression switches(QStringLiteral("\\\\[A-Za-z]+\\s*\\d*"));
            return base.remove(switches).trimmed();
        }
    }
    return {};
}

class Reader {
public:
    Reader(std::string_view rtf, QTextDocument& document) : tokenizer_(rtf), builder_(document) {}
    void Run();

private:
    State& Current() { return states_.back(); }
    int CodePage() const;
    void GroupStart();
    void GroupEnd();
    void EndField(const Field& field);
    void Word(const RtfToken& token);
    bool OpenDestination(std::string_view word, bool starred);
    void TextWord(std::string_view word, bool has, int value);
    void Symbol(unsigned char symbol);
    void AddBytes(std::string_view bytes);
    void FlushBytes();
    void AddUnicode(int value);
    void Emit(const QString& text);
    void FlushRun();
    void EndParagraph();
    void CommitFont();
    void CommitColor();
    QTextCharFormat CharFormat(const CharProps& props) const;
    QTextBlockFormat BlockFormat(const ParaProps& props, const RtfListItem* item) const;
    const RtfListItem* ListItem();

    RtfTokenizer tokenizer_;
    RtfDocumentBuilder builder_;
    RtfTextDecoder decoder_;
    std::vector<State> states_{State()};
    std::size_t overflow_ = 0;
    // Fallback characters still to skip after \u; a group boundary ends them.
    int skip_ = 0;
    bool starred_ = false;
    std::string bytes_;
    int bytesCodePage_ = 1252;
    char16_t highSurrogate_ = 0;
    QString run_;
    CharProps runProps_;

    int documentCodePage_ = 1252;
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    int fontNumber_ = -1;
    Font font_;
    bool fontOpen_ = false;
    std::vector<QColor> colors_;
    int rgb_[3] = {0, 0, 0};
    bool colorSet_ = false;
    std::vector<Field> fields_;
    int footnotes_ = 0;

    bool marker_ = false;
    QString markerText_;
    bool pnStyled_ = false;
    QTextListFormat::Style pnStyle_ = QTextListFormat::ListDisc;
    int pnLevel_ = 0;
    RtfListItem item_;
};

void Reader::Run()
{
    for (RtfToken token = tokenizer_.Next(CodePage()); token.kind != RtfToken::End;
         token = tokenizer_.Next(CodePage())) {
        switch (token.kind) {
        case RtfToken::GroupStart: GroupStart(); break;
        case RtfToken::GroupEnd: GroupEnd(); break;
        case RtfToken::Word: Word(token); break;
        case RtfToken::Symbol: Symbol(token.byte); break;
        case RtfToken::HexByte:
            if (skip_ > 0)
                --skip_;
            else if (overflow_ == 0)
                AddBytes(std::string_view(reinterpret_cast<const char*>(&token.byte), 1));
            break;
        case RtfToken::Text: {
            std::string_view text = token.text;
            std::size_t skipped = std::min(text.size(), static_cast<std::size_t>(skip_));
            skip_ -= static_cast<int>(skipped);
            if (overflow_ == 0)
                AddBytes(text.substr(skipped));
            break;
        }
        case RtfToken::Binary:
            if (skip_ > 0)
                --skip_;
            break;
        case RtfToken::End: break;
        }
    }
    FlushBytes();
    if (highSurrogate_) {
        highSurrogate_ = 0;
        Emit(QString(QChar::ReplacementCharacter));
    }
    FlushRun();
    const RtfListItem* item = ListItem();
    builder_.Finish(BlockFormat(Current().para, item), item);
}

int Reader::CodePage() const
{
    const State& state = states_.back();
    const Font* font = nullptr;
    if (state.destination == Destination::FontTable)
        font = &font_;
    else {
        auto found = fonts_.find(state.chars.font >= 0 ? state.chars.font : defaultFont_);
        if (found != fonts_.end())
            font = &found->second;
    }
    if (font && font->codePage > 0)
        return font->codePage;
    return font ? CodePageOfCharset(font->charset, documentCodePage_) : documentCodePage_;
}

void Reader::GroupStart()
{
    FlushBytes();
    skip_ = 0;
    starred_ = false;
    if (overflow_ > 0 || states_.size() > MaxDepth)
        ++overflow_;
    else
        states_.push_back(states_.back());
}

void Reader::GroupEnd()
{
    FlushBytes();
    skip_ = 0;
    starred_ = false;
    if (overflow_ > 0) {
        --overflow_;
        return;
    }
    // A brace that closes more than was opened is ignored: what follows is still text.
    if (states_.size() <= 1)
        return;
    if (Current().destination == Destination::FontTable && fontOpen_)
        CommitFont();
    if (Current().destination == Destination::ColorTable && colorSet_)
        CommitColor();
    int field = Current().field;
    states_.pop_back();
    if (field >= 0 && field != Current().field)
        EndField(fields_[static_cast<std::size_t>(field)]);
}

// A field whose writer left the result empty: a SYMBOL field shows its character, an EQ
// overstrike (Japanese ruby: \o(\s\up 10(reading),base)) its base text.
void Reader::EndField(const Field& field)
{
    QString instruction = field.instruction.trimmed();
    if (field.hasResult)
        return;
    if (instruction.startsWith(QLatin1String("EQ"), Qt::CaseInsensitive)) {
        Emit(OverstrikeBase(instruction));
        return;
    }
    if (!instruction.startsWith(QLatin1String("SYMBOL"), Qt::CaseInsensitive))
        return;
    bool number = false;
    int code = instruction.mid(6).trimmed().section(u' ', 0, 0).toInt(&number, 0);
    if (!number || code <= 0 || code > 0xFFFF)
        return;
    if (code < 0x100) {
        char byte = static_cast<char>(code);
        Emit(decoder_.Decode(documentCodePage_, std::string_view(&byte, 1)));
    } else {
        Emit(QString(QChar(static_cast<char16_t>(code))));
    }
}

void Reader::Word(const RtfToken& token)
{
    FlushBytes();
    if (overflow_ > 0)
        return;
    if (skip_ > 0) {
        --skip_;
        return;
    }
    bool starred = starred_;
    starred_ = false;
    State& state = Current();
    if (state.destination == Destination::Skip)
        return;
    std::string_view word = token.text;
    if (OpenDestination(word, starred))
        return;
    if (starred) {
        state.destination = Destination::Skip;
        return;
    }
    int value = token.parameter;
    bool has = token.hasParameter;

    switch (state.destination) {
    case Destination::FontTable:
        if (word == "f") {
            if (fontOpen_)
                CommitFont();
            fontNumber_ = value;
            font_ = Font();
            fontOpen_ = true;
        } else if (word == "fcharset") {
            font_.charset = value;
        } else if (word == "cpg") {
            font_.codePage = value;
        } else if (word == "par" || word == "pard") {
            // Some writers never close the font table: a paragraph inside it is body text.
            if (fontOpen_)
                CommitFont();
            state.destination = Destination::Text;
            TextWord(word, has, value);
        }
        return;
    case Destination::ColorTable:
        if (word == "red" || word == "green" || word == "blue") {
            rgb_[word == "red" ? 0 : word == "green" ? 1 : 2] = Clamp(value, 0, 255);
            colorSet_ = true;
        }
        return;
    case Destination::ListFormat:
        if (word == "pnlvlblt") {
            pnStyle_ = QTextListFormat::ListDisc;
            pnStyled_ = true;
        } else if (word == "pndec" || word == "pnlcltr" || word == "pnucltr" || word == "pnlcrm" || word == "pnucrm") {
            pnStyle_ = word == "pndec"     ? QTextListFormat::ListDecimal
                          : word == "pnlcltr" ? QTextListFormat::ListLowerAlpha
                          : word == "pnucltr" ? QTextListFormat::ListUpperAlpha
                          : word == "pnlcrm"  ? QTextListFormat::ListLowerRoman
                                              : QTextListFormat::ListUpperRoman;
            pnStyled_ = true;
        } else if (word == "pnlvl") {
            pnLevel_ = Clamp(value - 1, 0, 8);
        }
        return;
    default:
        TextWord(word, has, value);
    }
}

// Control words that open a destination; true when `word` was one.
bool Reader::OpenDestination(std::string_view word, bool starred)
{
    State& state = Current();
    if (word == "fonttbl") {
        state.destination = Destination::FontTable;
    } else if (word == "colortbl") {
        state.destination = Destination::ColorTable;
        colors_.clear();
        colorSet_ = false;
    } else if (word == "field") {
        fields_.push_back(Field{{}, {}, state.destination});
        state.field = static_cast<int>(fields_.size()) - 1;
    } else if (word == "fldinst") {
        state.destination = state.field >= 0 ? Destination::FieldInstruction : Destination::Skip;
    } else if (word == "fldrslt") {
        if (state.field < 0)
            return true;
        Field& field = fields_[static_cast<std::size_t>(state.field)];
        state.destination = field.outer;
        field.href = HyperlinkTarget(field.instruction);
        if (!field.href.isEmpty())
            state.chars.link = state.field;
    } else if (word == "pntext" || word == "listtext") {
        if (state.destination != Destination::Text) {
            state.destination = Destination::Skip;
            return true;
        }
        state.destination = Destination::ListMarker;
        marker_ = true;
        markerText_.clear();
    } else if (word == "pn") {
        state.destination = Destination::ListFormat;
        pnStyled_ = false;
    } else if (IsSkippedDestination(word) || (starred && word != "fldinst" && word != "pn")) {
        state.destination = Destination::Skip;
    } else {
        return false;
    }
    return true;
}

void Reader::TextWord(std::string_view word, bool has, int value)
{
    State& state = Current();
    CharProps& chars = state.chars;
    ParaProps& para = state.para;
    bool on = !has || value != 0;
    if (char16_t named = NamedCharacter(word)) {
        Emit(QString(QChar(named)));
    } else if (word == "chftn") {
        // The footnote's own text is left out; its mark in the text stays.
        Emit(QString::number(++footnotes_));
    } else if (word == "par" || word == "sect" || word == "page") {
        EndParagraph();
    } else if (word == "cell" || word == "nestcell") {
        FlushRun();
        if (state.destination == Destination::Text)
            builder_.EndCell();
    } else if (word == "row" || word == "nestrow") {
        FlushRun();
        if (state.destination == Destination::Text) {
            builder_.EndRow(BlockFormat(para, nullptr), CharFormat(chars));
            marker_ = false;
        }
    } else if (word == "u") {
        AddUnicode(value);
        skip_ = state.unicodeSkip;
    } else if (word == "uc") {
        state.unicodeSkip = Clamp(value, 0, MaxUnicodeSkip);
    } else if (word == "ansi") {
        documentCodePage_ = 1252;
    } else if (word == "mac") {
        documentCodePage_ = 10000;
    } else if (word == "pc") {
        documentCodePage_ = 437;
    } else if (word == "pca") {
        documentCodePage_ = 850;
    } else if (word == "ansicpg") {
        if (value > 0)
            documentCodePage_ = value;
    } else if (word == "deff") {
        defaultFont_ = value;
    } else if (word == "plain") {
        int link = chars.link;
        chars = CharProps();
        chars.link = link;
    } else if (word == "f") {
        chars.font = value;
    } else if (word == "fs") {
        chars.size = value > 0 ? Clamp(value, 1, MaxFontSize) : DefaultFontSize;
    } else if (word == "b") {
        chars.bold = on;
    } else if (word == "i") {
        chars.italic = on;
    } else if (word == "strike" || word == "striked") {
        chars.strike = on;
    } else if (word == "ulnone") {
        chars.underline = false;
    } else if (word.substr(0, 2) == "ul" && word != "ulc") {
        chars.underline = on;
    } else if (word == "v") {
        chars.hidden = on;
    } else if (word == "cf") {
        chars.foreground = value;
    } else if (word == "cb" || word == "highlight" || word == "chcbpat") {
        chars.background = value;
    } else if (word == "super") {
        chars.vertical = 1;
    } else if (word == "sub") {
        chars.vertical = -1;
    } else if (word == "nosupersub") {
        chars.vertical = 0;
    } else if (word == "up" || word == "dn") {
        chars.vertical = value > 0 ? (word == "up" ? 1 : -1) : 0;
    } else if (word == "pard") {
        para = ParaProps();
    } else if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
        para.alignment = word == "ql" ? 0 : word == "qc" ? 1 : word == "qr" ? 2 : 3;
    } else if (word == "li" || word == "lin") {
        para.left = Clamp(value, -MaxIndent, MaxIndent);
    } else if (word == "ri" || word == "rin") {
        para.right = Clamp(value, -MaxIndent, MaxIndent);
    } else if (word == "fi") {
        para.first = Clamp(value, -MaxIndent, MaxIndent);
    } else if (word == "sb") {
        para.before = Clamp(value, 0, MaxIndent);
    } else if (word == "sa") {
        para.after = Clamp(value, 0, MaxIndent);
    } else if (word == "intbl") {
        para.inTable = true;
    } else if (word == "ls") {
        para.list = value;
    } else if (word == "ilvl") {
        para.level = Clamp(value, 0, 8);
    }
}

void Reader::Symbol(unsigned char symbol)
{
    FlushBytes();
    if (overflow_ > 0)
        return;
    if (skip_ > 0) {
        --skip_;
        return;
    }
    if (symbol == '*') {
        starred_ = true;
        return;
    }
    starred_ = false;
    if (Current().destination == Destination::Skip)
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}': {
        // Into the byte run, where it may be the second byte of a double-byte character.
        char byte = static_cast<char>(symbol);
        AddBytes(std::string_view(&byte, 1));
        break;
    }
    case '~': Emit(QString(QChar(0x00A0))); break;
    case '_': Emit(QString(QChar(0x2011))); break;
    case '\t': Emit(QStringLiteral("\t")); break;
    case '\r':
    case '\n':
        if (Current().destination == Destination::Text)
            EndParagraph();
        break;
    default: break;
    }
}

void Reader::AddBytes(std::string_view bytes)
{
    if (bytes.empty() || Current().destination == Destination::Skip)
        return;
    int codePage = CodePage();
    if (!bytes_.empty() && codePage != bytesCodePage_)
        FlushBytes();
    bytesCodePage_ = codePage;
    bytes_.append(bytes);
}

void Reader::FlushBytes()
{
    if (bytes_.empty())
        return;
    QString text = decoder_.Decode(bytesCodePage_, bytes_);
    bytes_.clear();
    Emit(text);
}

// One UTF-16 unit of \uN; a surrogate pair may come as two \u with fallbacks between them.
void Reader::AddUnicode(int value)
{
    if (value < 0)
        value += 65536;
    if (value < 0 || value > 0xFFFF)
        value = QChar::ReplacementCharacter;
    auto unit = static_cast<char16_t>(value);
    if (QChar::isHighSurrogate(unit)) {
        if (highSurrogate_)
            Emit(QString(QChar::ReplacementCharacter));
        highSurrogate_ = unit;
        return;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (!highSurrogate_) {
            Emit(QString(QChar::ReplacementCharacter));
            return;
        }
        QChar pair[2] = {QChar(highSurrogate_), QChar(unit)};
        highSurrogate_ = 0;
        Emit(QString(pair, 2));
        return;
    }
    Emit(QString(QChar(unit)));
}

void Reader::Emit(const QString& text)
{
    if (highSurrogate_) {
        highSurrogate_ = 0;
        Emit(QString(QChar::ReplacementCharacter));
    }
    State& state = Current();
    switch (state.destination) {
    case Destination::Text: {
        if (state.chars.hidden)
            return;
        if (state.field >= 0)
            fields_[static_cast<std::size_t>(state.field)].hasResult = true;
        if (!(state.chars == runProps_)) {
            FlushRun();
            runProps_ = state.chars;
        }
        for (QChar c : text) {
            if (c.unicode() >= 0x20 || c == u'\t')
                run_.append(c);
        }
        return;
    }
    case Destination::FieldInstruction:
        fields_[static_cast<std::size_t>(state.field)].instruction.append(text);
        return;
    case Destination::FontTable:
        for (QChar c : text) {
            if (c == u';') {
                if (fontOpen_)
                    CommitFont();
            } else {
                font_.name.append(c);
            }
        }
        return;
    case Destination::ColorTable:
        for (QChar c : text) {
            if (c == u';')
                CommitColor();
        }
        return;
    case Destination::ListMarker: markerText_.append(text); return;
    case Destination::ListFormat:
    case Destination::Skip: return;
    }
}

void Reader::FlushRun()
{
    if (run_.isEmpty())
        return;
    builder_.AddText(run_, CharFormat(runProps_));
    run_.clear();
}

void Reader::EndParagraph()
{
    State& state = Current();
    if (state.destination != Destination::Text)
        return;
    if (state.para.inTable) {
        // A paragraph inside a cell stays in the row's paragraph.
        Emit(QString(QChar(QChar::LineSeparator)));
        return;
    }
    FlushRun();
    const RtfListItem* item = ListItem();
    builder_.EndParagraph(BlockFormat(state.para, item), CharFormat(state.chars), item);
    marker_ = false;
    pnStyled_ = false;
    pnLevel_ = 0;
}

void Reader::CommitFont()
{
    fontOpen_ = false;
    font_.name = font_.name.trimmed();
    fonts_[fontNumber_] = font_;
    font_ = Font();
}

void Reader::CommitColor()
{
    colors_.push_back(colorSet_ ? QColor(rgb_[0], rgb_[1], rgb_[2]) : QColor());
    colorSet_ = false;
    rgb_[0] = rgb_[1] = rgb_[2] = 0;
}

QTextCharFormat Reader::CharFormat(const CharProps& props) const
{
    QTextCharFormat format;
    auto font = fonts_.find(props.font >= 0 ? props.font : defaultFont_);
    if (font != fonts_.end() && !font->second.name.isEmpty())
        format.setFontFamilies(QStringList{font->second.name});
    format.setFontPointSize(props.size / 2.0);
    if (props.bold)
        format.setFontWeight(QFont::Bold);
    if (props.italic)
        format.setFontItalic(true);
    if (props.underline)
        format.setFontUnderline(true);
    if (props.strike)
        format.setFontStrikeOut(true);
    auto color = [this](int index) {
        return index > 0 && static_cast<std::size_t>(index) < colors_.size() ? colors_[static_cast<std::size_t>(index)]
                                                                               : QColor();
    };
    if (QColor foreground = color(props.foreground); foreground.isValid())
        format.setForeground(foreground);
    if (QColor background = color(props.background); background.isValid())
        format.setBackground(background);
    if (props.vertical != 0)
        format.setVerticalAlignment(props.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                       : QTextCharFormat::AlignSubScript);
    if (props.link >= 0) {
        format.setAnchor(true);
        format.setAnchorHref(fields_[static_cast<std::size_t>(props.link)].href);
    }
    return format;
}

QTextBlockFormat Reader::BlockFormat(const ParaProps& props, const RtfListItem* item) const
{
    QTextBlockFormat format;
    static constexpr Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    if (props.alignment != 0)
        format.setAlignment(alignments[props.alignment]);
    qreal left = props.left / TwipsPerPixel;
    qreal first = props.first / TwipsPerPixel;
    if (item) {
        // The list indents its items and draws the marker in the hanging indent.
        left = std::max<qreal>(0, left - ListIndentPixels * (item->level + 1));
        first = 0;
    }
    if (left != 0)
        format.setLeftMargin(left);
    if (props.right != 0)
        format.setRightMargin(props.right / TwipsPerPixel);
    if (first != 0)
        format.setTextIndent(first);
    if (props.before != 0)
        format.setTopMargin(props.before / TwipsPerPixel);
    if (props.after != 0)
        format.setBottomMargin(props.after / TwipsPerPixel);
    return format;
}

const RtfListItem* Reader::ListItem()
{
    if (!marker_)
        return nullptr;
    const ParaProps& para = Current().para;
    item_ = RtfListItem();
    item_.list = para.list;
    item_.level = para.list > 0 ? para.level : pnLevel_;
    if (para.list == 0 && pnLevel_ == 0) {
        // Simple lists say their level only by their indent.
        auto steps = std::lround(para.left / TwipsPerPixel / ListIndentPixels);
        item_.level = Clamp(static_cast<int>(steps) - 1, 0, 8);
    }
    StyleFromMarker(markerText_, item_);
    if (pnStyled_)
        item_.style = pnStyle_;
    return &item_;
}
}  // namespace

void ReadRtf(std::string_view rtf, QTextDocument& document)
{
    Reader(rtf, document).Run();
}

QString RtfToPlainText(std::string_view rtf)
{
    QTextDocument document;
    ReadRtf(rtf, document);
    return document.toPlainText();
}

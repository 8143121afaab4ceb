// The reader keeps one state per open group on an explicit stack (never recursion), so
// nesting costs memory only up to MaxDepth; deeper groups are counted and skipped.
#include "RtfReader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QTextDocument>

#include "RtfCodePages.h"
#include "RtfDocumentBuilder.h"
#include "RtfFormats.h"
#include "RtfTokenizer.h"
#include "RtfWords.h"

namespace {
// A group opened while more than this many states are stacked raises overflow_, and everything
// inside it is dropped.
constexpr std::size_t MaxDepth = 1000;
constexpr int MaxFontSize = 3276;
constexpr int MaxIndent = 31680;  // twips: 22 inches
constexpr int MaxUnicodeSkip = 255;

// Where the content of the current group goes; Emit and Word route by it.
enum class Destination { Text, Skip, FontTable, ColorTable, FieldInstruction, ListMarker, ListFormat };

// Copied from the outer group at each "{" and dropped at "}", so every formatting change inside a
// group ends with it.
struct State {
    Destination destination = Destination::Text;
    CharProps chars;
    ParaProps para;
    int unicodeSkip = 1;
    // Index into fields_ of the field this group belongs to; -1 outside fields. Nested groups
    // inherit it.
    int field = -1;
};

// An entry of the font table. A codePage from \cpg takes precedence over the one implied by
// charset.
struct Font {
    QString name;
    int charset = -1;
    int codePage = 0;
};

// The instruction collects \fldinst text. The result is sent to outer, the destination the field
// opened in. hasResult is set once any result text is emitted.
struct Field {
    QString instruction;
    QString href;
    Destination outer = Destination::Text;
    bool hasResult = false;
};

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// One reader per document. Tokens go to the handlers by kind; bytes collect in bytes_ and are
// decoded per code page, and decoded text goes to Emit. Emit sends it to the current destination,
// where body text gathers in run_ until the character properties change. Runs and paragraph ends
// go to builder_.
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
    const RtfListItem* ListItem();

    RtfTokenizer tokenizer_;
    RtfDocumentBuilder builder_;
    RtfTextDecoder decoder_;
    // Starts with the root state, which GroupEnd never removes.
    std::vector<State> states_{State()};
    // Number of groups open beyond MaxDepth; while nonzero, only braces are counted.
    std::size_t overflow_ = 0;
    // Fallback characters still to skip after \u; a group boundary ends them.
    int skip_ = 0;
    // Set by \* and consumed by the next control word.
    bool starred_ = false;
    // Undecoded bytes of one code page, held together so a double-byte character split across text
    // and hex tokens decodes as one.
    std::string bytes_;
    int bytesCodePage_ = 1252;
    char16_t highSurrogate_ = 0;
    // Text collected with the same CharProps, handed to the builder as one run.
    QString run_;
    CharProps runProps_;

    int documentCodePage_ = 1252;
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    int fontNumber_ = -1;
    Font font_;
    // font_ holds an entry read but not yet stored in fonts_.
    bool fontOpen_ = false;
    std::vector<QColor> colors_;
    // Components of the colour table entry being read; colorSet_ tells an empty entry from black.
    int rgb_[3] = {0, 0, 0};
    bool colorSet_ = false;
    std::vector<Field> fields_;
    int footnotes_ = 0;

    // The paragraph had a \pntext or \listtext marker, which makes it a list item.
    bool marker_ = false;
    QString markerText_;
    bool pnStyled_ = false;
    QTextListFormat::Style pnStyle_ = QTextListFormat::ListDisc;
    int pnLevel_ = 0;
    RtfListItem item_;
};

void Reader::Run()
{
    // The tokenizer is given the code page in effect before each token.
    for (RtfToken token = tokenizer_.Next(CodePage()); token.kind != RtfToken::End;
         token = tokenizer_.Next(CodePage())) {
        // \* marks only a control word that follows it at once.
        if (token.kind != RtfToken::Word && token.kind != RtfToken::Symbol)
            starred_ = false;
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
            // A pending skip eats the first bytes of the text: with skip_ 1, the text "?xyz" adds
            // only "xyz".
            std::size_t skipped = std::min(text.size(), static_cast<std::size_t>(skip_));
            skip_ -= static_cast<int>(skipped);
            if (overflow_ == 0)
                AddBytes(text.substr(skipped));
            break;
        }
        // Binary data is never kept; it only counts as one fallback character.
        case RtfToken::Binary:
            if (skip_ > 0)
                --skip_;
            break;
        case RtfToken::End: break;
        }
    }
    // At the end, pending bytes are decoded and an unpaired high surrogate becomes U+FFFD before
    // the last run and paragraph are handed over.
    FlushBytes();
    if (highSurrogate_) {
        highSurrogate_ = 0;
        Emit(QString(QChar::ReplacementCharacter));
    }
    FlushRun();
    const RtfListItem* item = ListItem();
    builder_.Finish(ToBlockFormat(Current().para, item), item);
}

// Inside the font table the entry being read decides, so its name decodes in its own charset.
// Elsewhere the group's font or the \deff font decides. Then \cpg wins, otherwise \fcharset is
// used, and with no font the document's page applies. Example: a font with \fcharset238 and no
// \cpg gives 1250.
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
    // Bytes are decoded with the outer group's code page before the new group can change the font.
    FlushBytes();
    skip_ = 0;
    starred_ = false;
    // A group opened while more than MaxDepth states are stacked, or inside such a group, is only
    // counted.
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
    // A table entry closed by a brace rather than ";" is still stored.
    if (Current().destination == Destination::FontTable && fontOpen_)
        CommitFont();
    if (Current().destination == Destination::ColorTable && colorSet_)
        CommitColor();
    // The field ends when the group that opened it closes. Groups nested inside it carry the same
    // index, so they do not end it; in {\field{\*\fldinst ...}{\fldrslt ...}}, only the last "}"
    // does.
    int field = Current().field;
    states_.pop_back();
    if (field >= 0 && field != Current().field)
        EndField(fields_[static_cast<std::size_t>(field)]);
}

// A field whose writer left the result empty: a SYMBOL field shows its character, an EQ
// overstrike (Japanese ruby: \o(\s\up 10(reading),base)) its base text.
void Reader::EndField(const Field& field)
{
    // An instruction such as "SYMBOL 183 \f Symbol" gives "183" as its first word after the
    // keyword. toInt with base 0 also reads hex written as 0x... Codes below 0x100 are decoded as
    // a byte of the document's code page; larger ones up to 0xFFFF are taken as a UTF-16 unit.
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
    // Destinations are checked before the \* rule, so a starred destination this reader knows,
    // such as \*\fldinst, opens normally.
    if (OpenDestination(word, starred))
        return;
    // An unknown starred destination drops its whole group.
    if (starred) {
        state.destination = Destination::Skip;
        return;
    }
    int value = token.parameter;
    bool has = token.hasParameter;

    switch (state.destination) {
    case Destination::FontTable:
        // Each \f starts a new entry, storing the previous one even if its ";" is missing.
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
            // \red, \green and \blue set components 0, 1 and 2, each clamped to 0..255.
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
            // \pnlvl counts from 1: \pnlvl3 gives level 2, clamped to 0..8.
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
    // \b and \b1 turn a property on, \b0 turns it off.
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
            builder_.EndRow(ToBlockFormat(para, nullptr), CharFormat(chars));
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
        // \ansicpg0 or a negative value leaves the page unchanged.
        if (value > 0)
            documentCodePage_ = value;
    } else if (word == "deff") {
        defaultFont_ = value;
    } else if (word == "plain") {
        // The link survives \plain, so text of a hyperlink result stays a link.
        int link = chars.link;
        chars = CharProps();
        chars.link = link;
    } else if (word == "f") {
        chars.font = value;
    } else if (word == "fs") {
        // \fs0 or a negative size gives the default 24, and other values are clamped to 1..3276.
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
    // \* marks only the next control word, which Word reads from starred_.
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
        // A backslash before a line break is a paragraph end in body text.
        if (Current().destination == Destination::Text)
            EndParagraph();
        break;
    default: break;
    }
}

// Keeps bytes_ in one code page: a change flushes the earlier bytes first.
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
        // Two high surrogates in a row: the first becomes U+FFFD.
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
    // Any text between a high surrogate and its low half makes the high one a U+FFFD. It is
    // cleared before the recursive call, so that call does not repeat this step.
    if (highSurrogate_) {
        highSurrogate_ = 0;
        Emit(QString(QChar::ReplacementCharacter));
    }
    State& state = Current();
    switch (state.destination) {
    case Destination::Text: {
        // Hidden text returns before hasResult is set, so a field whose result is all hidden
        // counts as empty in EndField.
        if (state.chars.hidden)
            return;
        if (state.field >= 0)
            fields_[static_cast<std::size_t>(state.field)].hasResult = true;
        // A change of properties closes the run, so each run has one format.
        if (!(state.chars == runProps_)) {
            FlushRun();
            runProps_ = state.chars;
        }
        for (QChar c : text) {
            // Control characters other than tab are dropped; the line separator used inside table
            // cells is above 0x20 and stays.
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
            // ";" ends a font entry; a ";" with no entry open is ignored.
            if (c == u';') {
                if (fontOpen_)
                    CommitFont();
            } else {
                font_.name.append(c);
            }
        }
        return;
    case Destination::ColorTable:
        // Each ";" appends one entry, even an empty one, whose invalid QColor keeps the indices
        // aligned.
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
    // Inside a table, a paragraph end only becomes a line separator, because the builder closes
    // the row's paragraph at \row.
    if (state.para.inTable) {
        // A paragraph inside a cell stays in the row's paragraph.
        Emit(QString(QChar(QChar::LineSeparator)));
        return;
    }
    FlushRun();
    const RtfListItem* item = ListItem();
    builder_.EndParagraph(ToBlockFormat(state.para, item), CharFormat(state.chars), item);
    // The list marker and the \pn settings hold for one paragraph only.
    marker_ = false;
    pnStyled_ = false;
    pnLevel_ = 0;
}

void Reader::CommitFont()
{
    fontOpen_ = false;
    font_.name = font_.name.trimmed();
    // A font number read twice keeps the later entry.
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
    auto font = fonts_.find(props.font >= 0 ? props.font : defaultFont_);
    // Index 0 and indices past the table give an invalid QColor, which ToCharFormat leaves unset.
    auto color = [this](int index) {
        return index > 0 && static_cast<std::size_t>(index) < colors_.size() ? colors_[static_cast<std::size_t>(index)]
                                                                               : QColor();
    };
    return ToCharFormat(props, font != fonts_.end() ? font->second.name : QString(), color(props.foreground),
                        color(props.background),
                        props.link >= 0 ? fields_[static_cast<std::size_t>(props.link)].href : QString());
}

const RtfListItem* Reader::ListItem()
{
    if (!marker_)
        return nullptr;
    const ParaProps& para = Current().para;
    item_ = RtfListItem();
    item_.list = para.list;
    // With \ls the level comes from \ilvl, otherwise from \pnlvl. With neither, \li1440 is 96
    // pixels, 96 / 40 = 2.4 rounds to 2, giving level 1.
    item_.level = para.list > 0 ? para.level : pnLevel_;
    if (para.list == 0 && pnLevel_ == 0) {
        // Simple lists say their level only by their indent.
        auto steps = std::lround(para.left / TwipsPerPixel / ListIndentPixels);
        item_.level = Clamp(static_cast<int>(steps) - 1, 0, 8);
    }
    StyleFromMarker(markerText_, item_);
    // A style from the \pn group overrides the one StyleFromMarker takes from the marker text.
    if (pnStyled_)
        item_.style = pnStyle_;
    return &item_;
}
}  // namespace

void ReadRtf(std::string_view rtf, QTextDocument& document)
{
    // The reader's builder empties the document first and ends its edit block when the temporary
    // reader is destroyed, at the end of this statement.
    Reader(rtf, document).Run();
}

QString RtfToPlainText(std::string_view rtf)
{
    QTextDocument document;
    ReadRtf(rtf, document);
    // Fields, lists and tables are flattened here as in ReadRtf: cells become tab-separated text.
    return document.toPlainText();
}

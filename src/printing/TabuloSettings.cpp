// The list printer's settings in the registry store.
#include "printing/TabuloSettings.h"

#include <algorithm>

#include <QString>

#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

namespace {

// Every value of these settings lives in this one section beneath the caller's key, for each read
// and for the single write.
const std::string Setup = "Setup";

// Parses the stored text as a number, taking a comma as decimal separator, so "12,5" reads as
// 12.5. An absent value comes back as the empty default, which does not convert; that, any other
// unparsable text and any negative number give `def`.
double ReadNumber(const std::string& key, const std::string& name, double def)
{
    bool ok = false;
    const double value = QString::fromStdString(ReadRegistryText(key, Setup, name, {})).replace(',', '.').toDouble(&ok);
    return ok && value >= 0 ? value : def;
}

// Flags are stored as integers; any nonzero value reads as true, and a missing one falls back to
// `def` as 1 or 0.
bool ReadFlag(const std::string& key, const std::string& name, bool def)
{
    return ReadRegistryInteger(key, Setup, name, def ? 1 : 0) != 0;
}

// Reads family, point size and style bits under `prefix`, as "HFName", "HFSize" and "HFStyle". The
// font is rebuilt from the family first, so attributes of the previous font do not carry over; a
// size outside 1..199 falls back to `size`.
void ReadFont(QFont& font, const std::string& key, const std::string& prefix, const char* name, int size, int style)
{
    font = QFont(QString::fromStdString(ReadRegistryText(key, Setup, prefix + "Name", name)));
    const int points = ReadRegistryInteger(key, Setup, prefix + "Size", size);
    font.setPointSize(points > 0 && points < 200 ? points : size);
    SetFontStyleBits(font, ReadRegistryInteger(key, Setup, prefix + "Style", style));
}

// Values outside 0..4 are replaced by `def`.
int ReadItem(const std::string& key, const std::string& name, int def)
{
    const int item = ReadRegistryInteger(key, Setup, name, def);
    return item >= 0 && item <= 4 ? item : def;
}

// Ten significant digits with a dot separator, which ReadNumber parses back; 25 is written as
// "25".
std::string NumberText(double value) { return QString::number(value, 'g', 10).toStdString(); }

}  // namespace

// Example: bold and underlined gives 1 | 4 = 5. SetFontStyleBits is its inverse, so a font's style
// survives a write and a read.
int FontStyleBits(const QFont& font)
{
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

void SetFontStyleBits(QFont& font, int bits)
{
    font.setBold(bits & 1);
    font.setItalic(bits & 2);
    font.setUnderline(bits & 4);
    font.setStrikeOut(bits & 8);
}

// One inch is 72 points and 25.4 millimetres, so 25 mm gives 25 * 72 / 25.4 ≈ 70.87 points, and
// PointsToUnit turns that back into 25.
double UnitToPoints(double value, bool inches) { return inches ? value * 72.0 : value * 72.0 / 25.4; }
double PointsToUnit(double points, bool inches) { return inches ? points / 72.0 : points * 25.4 / 72.0; }

void ReadTabuloSettings(TTabuloSettings& settings, const std::string& key, bool exportAvailable)
{
    // Text the caller has already set wins over the store; only empty fields are filled.
    if (settings.PrintTitle.empty())
        settings.PrintTitle = ReadRegistryText(key, Setup, "Title", "List printout");
    if (settings.HeaderText.empty())
        settings.HeaderText = ReadRegistryText(key, Setup, "Header", "Define -Header- text under \"Settings\"");
    if (settings.FooterText.empty())
        settings.FooterText = ReadRegistryText(key, Setup, "Footer", "Define Footer text under \"Settings\"");
    ReadFont(settings.HeaderFont, key, "HF", "Arial", 10, 1);
    ReadFont(settings.BodyFont, key, "BF", "Arial", 9, 0);
    ReadFont(settings.FooterFont, key, "FF", "Arial", 8, 0);
    settings.TableGrid = ReadFlag(key, "TableGrids", true);
    settings.FitPrintToPage = ReadFlag(key, "FitPrintToPage", true);
    settings.PrintWYSIWYG = ReadFlag(key, "PrintWYSIWYG", true);
    settings.Portrait = ReadFlag(key, "Portrait", true);
    settings.Inches = ReadFlag(key, "MeasureUnit", false);
    settings.MarginBottom = ReadNumber(key, "MarginBottom", 25);
    settings.MarginLeft = ReadNumber(key, "MarginLeft", 25);
    settings.MarginRight = ReadNumber(key, "MarginRight", 25);
    settings.MarginTop = ReadNumber(key, "MarginTop", 25);
    // A zoom outside 20..120 percent becomes 35.
    const int zoom = ReadRegistryInteger(key, Setup, "ZoomProcent", 35);
    settings.ZoomPercent = zoom >= 20 && zoom <= 120 ? zoom : 35;
    // Only the four TPageBorder bits are kept; the default 10 is pbTop | pbBottom.
    settings.PageBorders = static_cast<unsigned>(ReadRegistryInteger(key, Setup, "PageBorders", 10)) & 15u;
    settings.HLeft = ReadItem(key, "HLeft", 0);
    settings.HCenter = ReadItem(key, "HCenter", 4);
    settings.HRight = ReadItem(key, "HRight", 0);
    settings.FLeft = ReadItem(key, "FLeft", 1);
    settings.FCenter = ReadItem(key, "FCenter", 4);
    settings.FRight = ReadItem(key, "FRight", 2);
    settings.WordWrap = ReadFlag(key, "WordWrap", false);
    // Without export these four fields keep whatever the caller's struct holds.
    if (exportAvailable) {
        settings.WSFileName = ReadRegistryText(key, Setup, "WSFileName", "Tabulo.TXT");
        settings.DDEPause = std::max(0, ReadRegistryInteger(key, Setup, "DDEPause", 0));
        settings.SaveDDEVal = ReadFlag(key, "SaveDDEVal", false);
        // Only exactly 1 turns it on; other nonzero values read as off, unlike ReadFlag.
        settings.PrintToFile = ReadRegistryInteger(key, Setup, "PrintToFile", 0) == 1;
    }
}

// Stores the same names ReadTabuloSettings reads, all as text: integers in decimal, flags as "1"
// or "0", margins through NumberText.
void WriteTabuloSettings(const TTabuloSettings& settings, const std::string& key, bool exportAvailable)
{
    // One write for all values: the store replaces its whole file on every write.
    RegistryStore::Values values;
    const auto put = [&values](const std::string& name, const std::string& value) { values.emplace_back(name, value); };
    const auto putInt = [&put](const std::string& name, int value) { put(name, std::to_string(value)); };
    const auto putFlag = [&put](const std::string& name, bool value) { put(name, value ? "1" : "0"); };
    // Writes the three entries ReadFont expects under the same prefix.
    const auto putFont = [&](const QFont& font, const std::string& prefix) {
        put(prefix + "Name", font.family().toStdString());
        putInt(prefix + "Size", font.pointSize());
        putInt(prefix + "Style", FontStyleBits(font));
    };
    put("Title", settings.PrintTitle);
    put("Header", settings.HeaderText);
    put("Footer", settings.FooterText);
    putFont(settings.HeaderFont, "HF");
    putFont(settings.BodyFont, "BF");
    putFont(settings.FooterFont, "FF");
    putFlag("TableGrids", settings.TableGrid);
    putFlag("FitPrintToPage", settings.FitPrintToPage);
    putFlag("PrintWYSIWYG", settings.PrintWYSIWYG);
    putFlag("Portrait", settings.Portrait);
    putFlag("MeasureUnit", settings.Inches);
    put("MarginBottom", NumberText(settings.MarginBottom));
    put("MarginLeft", NumberText(settings.MarginLeft));
    put("MarginRight", NumberText(settings.MarginRight));
    put("MarginTop", NumberText(settings.MarginTop));
    putInt("ZoomProcent", settings.ZoomPercent);
    putInt("PageBorders", static_cast<int>(settings.PageBorders));
    putInt("HLeft", settings.HLeft);
    putInt("HCenter", settings.HCenter);
    putInt("HRight", settings.HRight);
    putInt("FLeft", settings.FLeft);
    putInt("FCenter", settings.FCenter);
    putInt("FRight", settings.FRight);
    putFlag("WordWrap", settings.WordWrap);
    if (exportAvailable) {
        put("WSFileName", settings.WSFileName);
        put("DDEPause", std::to_string(settings.DDEPause));
        putFlag("SaveDDEVal", settings.SaveDDEVal);
        putInt("PrintToFile", settings.PrintToFile ? 1 : 0);
    }
    // The values go to the "Setup" section of `key` in one call, in the order they were added
    // above.
    RegistryStore().Write(RegistrySectionPath(key, Setup), values);
}

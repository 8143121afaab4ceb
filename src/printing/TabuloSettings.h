// The page, font and export settings of the list printer, and how they are kept in the
// registry store below a printer's key (section "Setup").
#pragma once

#include <string>

#include <QFont>

enum TPageBorder : unsigned { pbLeft = 1, pbTop = 2, pbRight = 4, pbBottom = 8 };

struct TTabuloSettings {
    std::string PrintTitle = "List printout";
    std::string HeaderText;
    std::string FooterText;
    std::string ColumnFormat = "<25|^25|>25";
    QFont BodyFont = QFont("Arial", 9);
    QFont HeaderFont = QFont("Arial", 9);
    QFont FooterFont = QFont("Arial", 9);
    bool Portrait = true;
    bool Inches = false;  // the measure unit: millimetres unless set
    double MarginTop = 25;
    double MarginBottom = 25;
    double MarginLeft = 25;
    double MarginRight = 25;
    double BorderOffset = 1.5;
    unsigned PageBorders = 0;
    bool TableGrid = true;
    bool WordWrap = false;
    int TabSize = 8;
    double LineSpacing = 1;
    bool PrintWYSIWYG = true;
    bool FitPrintToPage = true;
    bool ShowProgress = true;
    bool ShowCancel = true;
    bool AbortOnCancel = false;
    int Copies = 1;
    bool Collate = true;
    int ZoomPercent = 35;
    bool ShowMargins = true;
    bool GradientBackground = true;
    bool PrintToFile = false;
    std::string WSFileName;
    int DDEPause = 0;
    bool SaveDDEVal = false;
    int HLeft = 0, HCenter = 4, HRight = 0;
    int FLeft = 1, FCenter = 4, FRight = 2;
};

// The registry key of the list printer's own settings.
inline const std::string TabuloRegistryKey = "Software\\Tarnwel\\Tabulo";
// The keys of the address list's and the message print's printers.
inline const std::string AdrPrintRegistryKey = "Software\\Tarnwel\\Brisko\\AdrPrint";
inline const std::string MailPrintRegistryKey = "Software\\Tarnwel\\Brisko\\MailPrint";

// Fills `settings` from section "Setup" of `key`; missing or malformed values take the
// registry defaults. Title, header and footer are read only when still empty; the export
// values only with `exportAvailable`.
void ReadTabuloSettings(TTabuloSettings& settings, const std::string& key, bool exportAvailable);
void WriteTabuloSettings(const TTabuloSettings& settings, const std::string& key, bool exportAvailable);

// A font's style as the registry keeps it: 1 bold, 2 italic, 4 underline, 8 strike-out.
int FontStyleBits(const QFont& font);
void SetFontStyleBits(QFont& font, int bits);

// Millimetres or inches (by `inches`) to points and back.
double UnitToPoints(double value, bool inches);
double PointsToUnit(double points, bool inches);

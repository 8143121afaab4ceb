// The print commands other views call: the preview of a grid as a list (with printing and
// the spreadsheet export), the preview or print of a rich-text document, and, through
// MailPrint.h, the printouts of a message.
#pragma once

#include <string>

class QTableView;
class QTextEdit;
class QWidget;
class TDialogs;

// The grid's visible columns and rows as a list in the preview window, with the settings
// below `registryKey` (AdrPrintRegistryKey for the address list), the header and footer
// texts given (the settings' own when empty), and ".. to &Excel" writing the workbook into
// `programFolder`. Failures are shown.
void PreviewGridList(TDialogs& dialogs, const QTableView& grid, const std::string& registryKey,
                     const std::string& title, const std::string& header, const std::string& footer,
                     const std::string& programFolder, QWidget* parent);

// The document of `richEdit`, formatted, in the preview window (`preview`) or straight to the
// print dialog, with the settings below `registryKey` and the header and footer texts given.
void PrintRichText(TDialogs& dialogs, const QTextEdit& richEdit, const std::string& registryKey,
                   const std::string& title, const std::string& header, const std::string& footer, bool preview,
                   QWidget* parent);

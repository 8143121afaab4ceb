// The print commands of the other views.
#include "printing/PrintCommands.h"

#include "printing/DBGridPrint.h"
#include "printing/RichEdit98Print.h"
#include "printing/TabuloPreview.h"
#include "session/Dialogs.h"

void PreviewGridList(TDialogs& dialogs, const QTableView& grid, const std::string& registryKey,
                     const std::string& title, const std::string& header, const std::string& footer,
                     const std::string& programFolder, QWidget* parent)
{
    TDBGridPrint printer(dialogs);
    printer.UseRegistry = true;
    printer.RegistryKey = registryKey;
    // Here the texts are set before LoadSettings; in PrintRichText they are set after it.
    printer.Settings().PrintTitle = title;
    printer.Settings().HeaderText = header;
    printer.Settings().FooterText = footer;
    printer.LoadSettings();
    printer.SetGrid(&grid);
    // A failed load from the grid is reported through the dialogs, and then no preview opens.
    if (!RunShowingError(dialogs, [&printer] { printer.LoadFromGrid(); }))
        return;
    TTabuloPreview preview(printer, parent);
    // The captures by reference stay valid because exec() runs the preview modally inside this
    // function.
    preview.ExportToSheet = [&printer, &programFolder, &preview] { printer.ExportToSheet(programFolder, &preview); };
    preview.exec();
}

void PrintRichText(TDialogs& dialogs, const QTextEdit& richEdit, const std::string& registryKey,
                   const std::string& title, const std::string& header, const std::string& footer, bool preview,
                   QWidget* parent)
{
    TRichEdit98Print printer(dialogs);
    printer.UseRegistry = true;
    printer.RegistryKey = registryKey;
    // The settings are loaded first, so the given title, header and footer replace the stored
    // ones.
    printer.LoadSettings();
    printer.Settings().PrintTitle = title;
    printer.Settings().HeaderText = header;
    printer.Settings().FooterText = footer;
    // SetRichEdit copies the control's document at once, so edits made after this call are not
    // printed.
    printer.SetRichEdit(&richEdit);
    if (preview) {
        TTabuloPreview window(printer, parent);
        window.exec();
    } else {
        printer.Print(parent);
    }
}

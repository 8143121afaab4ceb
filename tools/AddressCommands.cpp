/*
 * Runs the address book's list, import and export commands for the command-line tool. RunAddresses
 * checks the subcommand and its options before it opens anything, then starts a Qt core
 * application and opens the mail tables through scripted dialogs. It hands the address table to
 * List, Import or Export. OpenTables treats every error from opening, and every message the
 * dialogs recorded, as a failure. An Exception raised by a command becomes a line on err and
 * status 1, while a UsageError passes to the caller.
 */
#include "AddressCommands.h"

#include <fstream>
#include <iterator>
#include <ostream>

#include <QCoreApplication>

#include "CliOptions.h"
#include "addressbook/AddressCsv.h"
#include "addressbook/AddressImport.h"
#include "addressbook/AddressLists.h"
#include "addressbook/AddressVCard.h"
#include "platform/AtomicFile.h"
#include "session/MailTables.h"
#include "session/ScriptedDialogs.h"

namespace {

// The tables as the program opens them; a question of the opening rules counts as cancelled,
// and what it said goes to `err`.
bool OpenTables(TMailTables& tables, TScriptedDialogs& dialogs, std::ostream& err)
{
    // Messages shown through the dialogs while the tables opened count as errors too, so a
    // question under the opening rules fails the command.
    std::vector<std::string> errors = tables.OpenTables();
    for (const std::string& text : dialogs.Texts("ShowMessage"))
        errors.push_back(text);
    for (const std::string& text : errors)
        err << "brisko-cli addresses: " << text << '\n';
    // Even when nothing was reported, the address table itself must be open.
    return errors.empty() && tables.IsOpen(mtAdr);
}

int List(const TAddressTable& table, std::ostream& out)
{
    // Records are visited in aoKey order, one list entry per line.
    table.ForEach({aoKey, ""}, [&out](const TAddressRecord& record) {
        out << ListEntry(record.Address, record.Name) << '\n';
    });
    out.flush();
    // A failed write or flush leaves the stream in a failed state, which gives status 1.
    return out ? 0 : 1;
}

int Import(TAddressTable& table, const std::vector<std::string>& files, std::ostream& out, std::ostream& err)
{
    int status = 0;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        // The whole file is read at once. Reading to the end sets eof, so the next check flags
        // only a stream that failed before its end, such as a file that could not be opened.
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.good() && !in.eof()) {
            err << file << ": cannot be read\n";
            status = 1;
            // An unreadable file is skipped, and the remaining files are still imported.
            continue;
        }
        const TImportReport report = ImportEntries(table, ReadAddressFile(text));
        for (const std::string& refused : report.Refused)
            err << file << ": " << refused << '\n';
        out << file << ": " << report.Added << " added, " << report.Present << " already present, "
            << report.Refused.size() << " refused\n";
        // Refused entries make the run return 1, even though the other entries were added.
        if (!report.Refused.empty())
            status = 1;
    }
    return status;
}

int Export(const TAddressTable& table, const std::string& format, const std::string& file)
{
    // Only CSV output starts with a header row.
    std::string text = format == "csv" ? CsvHeader() : std::string();
    table.ForEach({aoKey, ""}, [&](const TAddressRecord& record) {
        if (format == "vcard")
            text += WriteVCard(record);
        else if (format == "csv")
            text += CsvRow(record);
        else
            text += ListEntry(record.Address, record.Name) + "\r\n";
    });
    // The text is built in full first and then written in one replacement of the file.
    ReplaceSharedFileAtomically(file, text);
    return 0;
}

}  // namespace

int RunAddresses(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Every usage check runs before the Qt application and the tables exist, so bad usage opens no
    // data.
    if (args.empty())
        throw UsageError("list, import or export expected");
    const std::string sub = args.front();
    // "--format" is the only option that takes a value, and there are no flags, so any other "--"
    // argument raises UsageError.
    const CliOptions options({args.begin() + 1, args.end()}, {"--format"}, {});
    if (sub == "list" && !options.Arguments().empty())
        throw UsageError("list takes no arguments");
    if (sub == "import" && options.Arguments().empty())
        throw UsageError("no file given");
    const std::string format = options.Value("--format", "");
    // Export needs exactly one file and one of the formats vcard, csv or lst.
    if (sub == "export" && (options.Arguments().size() != 1 || (format != "vcard" && format != "csv" && format != "lst")))
        throw UsageError("export --format vcard|csv|lst FILE expected");
    if (sub != "list" && sub != "import" && sub != "export")
        throw UsageError("unknown addresses command \"" + sub + "\"");

    int argc = 1;
    char program[] = "brisko-cli";
    char* argv[] = {program, nullptr};
    // QCoreApplication keeps a reference to argc and uses argv, so both must outlive it, as these
    // locals do.
    QCoreApplication application(argc, argv);
    TScriptedDialogs dialogs;
    TMailTables tables(dialogs);
    if (!OpenTables(tables, dialogs, err))
        return 1;
    TAddressTable table(tables);
    try {
        if (sub == "list")
            return List(table, out);
        if (sub == "import")
            return Import(table, options.Arguments(), out, err);
        // Only export is left here, and the checks above ensured it has exactly one argument.
        return Export(table, format, options.Arguments().front());
    } catch (const Exception& error) {
        err << "brisko-cli addresses: " << error.Message() << '\n';
        return 1;
    }
}

// brisko-cli: Brisko's engine for scripts and tests.
#include <iostream>
#include <string>
#include <vector>

#include "AddressCommands.h"
#include "CliOptions.h"
#include "CollectCommand.h"
#include "DumpCommand.h"
#include "NetCommands.h"
#include "QueueCommand.h"
#include "RtfCommands.h"
#include "SearchCommand.h"
#include "SetCommands.h"

namespace {
// Entry point of the command-line tool: main takes the first argument as the command and passes
// the rest to that command's Run function, whose return value becomes the exit status. kUsage is
// the full help text; it goes to standard output with status 0 when help is asked for, and to
// standard error with status 2 when there are no arguments, the command is unknown, dump has no
// file, or a UsageError escapes a command inside the try. Exceptions other than UsageError are
// left to each command or escape main.
constexpr const char* kUsage =
    "Usage: brisko-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  dump FILE...   read message files and print what the reader makes of each,\n"
    "                 one JSON object per line\n"
    "  pop3 list --host H [--port P] --user U [--timeout S]\n"
    "                 number, size, sender and subject of every waiting message\n"
    "  pop3 fetch --host H [--port P] --user U --out DIR [--timeout S] [--delete] [--list]\n"
    "                 every message into DIR/N.eml, exactly as its sender wrote it\n"
    "                 (--list: first list them all as pop3 list does, in the same session)\n"
    "  pop3 delete --host H [--port P] --user U [--timeout S] N...\n"
    "                 delete messages at the server\n"
    "  smtp send --host H [--port P] [--timeout S] [--user U [--plain-auth]] FILE...\n"
    "                 send message files over one connection, each to its own recipients;\n"
    "                 with --user after AUTH PLAIN or LOGIN, over TLS only unless --plain-auth\n"
    "  collect [--set NAME] [--mode 0|1|2|3] [--large yes|no]\n"
    "                 collect all eMail into the Postoffice as the receive view does, with\n"
    "                 the active (or named) set, the including and excluding tables and the\n"
    "                 blocked senders; --mode is the collecting mode of every message (0\n"
    "                 collect + delete, 1 copy + leave, 2 delete, 3 neutral), --large answers\n"
    "                 whether messages above the set's size limit are collected (default no);\n"
    "                 the session log goes to standard output\n"
    "  queue list | send [--set NAME] | add FILE...\n"
    "                 the outgoing queue: its messages; sending all of them as \"Send all\"\n"
    "                 does (exit 1 unless every one went); storing message files in it\n"
    "  set list | show NAME | activate NAME\n"
    "  set new NAME [--description TEXT] [--pop3 HOST[:PORT]] [--user U] [--smtp HOST[:PORT]]\n"
    "          [--address A] [--name N] [--lan] [--timeout S] [--max-size BYTES] [--activate]\n"
    "          [--pop3-security none|starttls|tls] [--smtp-security none|starttls|tls]\n"
    "          [--pop3-trust FINGERPRINT] [--smtp-trust FINGERPRINT]\n"
    "          [--smtp-user U [--smtp-plain-auth]]\n"
    "                 connection sets in the data root (BRISKO_HOME); the active one is kept\n"
    "                 in the registry file (BRISKO_REGISTRY)\n"
    "  rtf text FILE  the plain text of an RTF file (UTF-8)\n"
    "  rtf html FILE  an RTF file as HTML\n"
    "  rtf from-html FILE\n"
    "                 an HTML file as RTF\n"
    "  search STRING [--case] [--raw] [--folder DIR]\n"
    "                 every .eml file below the eMails folder (or DIR), sub-folders\n"
    "                 included, that holds STRING: one line a hit, folder;file;size;date.\n"
    "                 Letter case is ignored unless --case; the decoded header fields and\n"
    "                 text parts count too unless --raw; an empty STRING lists every file\n"
    "  addresses list  every entry of the address book, one \"address, name\" a line\n"
    "  addresses import FILE...\n"
    "                 vCard, CSV (with a header row) or .LST list files, told apart by\n"
    "                 content, into the address book; refused entries are named\n"
    "  addresses export --format vcard|csv|lst FILE\n"
    "                 the address book as a vCard 4.0, CSV or list file\n"
    "  --help         show this text\n"
    "\n"
    "pop3 and smtp take --tls (TLS from the first byte; port 995 or 465 unless given) or\n"
    "--starttls (the upgrade by STLS or STARTTLS), and --trust FINGERPRINT: the SHA-256\n"
    "fingerprint of the one certificate to accept although it fails verification. Nothing\n"
    "asks about a certificate; a refusal names its reasons and fingerprint.\n"
    "The POP3 password comes from BRISKO_PASSWORD, the SMTP password from\n"
    "BRISKO_SMTP_PASSWORD (else BRISKO_PASSWORD), or each is asked for without echo.\n"
    "Exit status: 0 when everything worked, 1 when anything failed, 2 on bad usage.\n";
}  // namespace

int main(int argc, char** argv)
{
    // argv + 1 skips the program's own name, so args[0] is the command word.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // With no command, the help goes to standard error and status 2 marks bad usage.
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args.front();
    // Help asked for is a success, so it goes to standard output with status 0.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    // dump is dispatched before the try, so a UsageError thrown by RunDump is not turned into
    // status 2 here.
    if (command == "dump") {
        // dump needs at least one file name after the command word.
        if (args.size() < 2) {
            std::cerr << "brisko-cli dump: no file given\n\n" << kUsage;
            return 2;
        }
        return RunDump({args.begin() + 1, args.end()}, std::cout);
    }
    // The order of these tests does not matter because each compares the whole command word; a
    // command that matches returns from inside the try.
    try {
        if (command == "pop3")
            return RunPop3({args.begin() + 1, args.end()});
        if (command == "smtp")
            return RunSmtp({args.begin() + 1, args.end()});
        if (command == "collect")
            return RunCollect({args.begin() + 1, args.end()}, std::cout);
        if (command == "queue")
            return RunQueue({args.begin() + 1, args.end()}, std::cout);
        if (command == "set")
            return RunSet({args.begin() + 1, args.end()}, std::cout);
        if (command == "search")
            return RunSearch({args.begin() + 1, args.end()}, std::cout);
        // addresses is the only command handed standard error as well, for naming the entries it
        // refuses.
        if (command == "addresses")
            return RunAddresses({args.begin() + 1, args.end()}, std::cout, std::cerr);
        if (command == "rtf")
            return RunRtf({args.begin() + 1, args.end()}, std::cout);
    } catch (const UsageError& error) {
        // The command word prefixes the message, then a blank line and the help, with status 2.
        std::cerr << "brisko-cli " << command << ": " << error.what() << "\n\n" << kUsage;
        return 2;
    }
    // Reached only when no command matched, since every matching branch returns or throws.
    std::cerr << "brisko-cli: unknown command \"" << command << "\"\n\n" << kUsage;
    return 2;
}

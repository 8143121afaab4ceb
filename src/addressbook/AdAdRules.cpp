/*
 * Decides which text format to preselect from the start of a message body, and carries out the
 * dialog's three actions. It inserts the sender or the first recipient into the address table
 * unless that address and name are already there, warns when RTF is chosen, and appends the sender
 * to the blocked senders list in the app state. After each block it writes the whole list to the
 * registry. The rules keep references to the table, dialogs and state, so these must outlive them;
 * the input addresses are kept by value.
 */
#include "addressbook/AdAdRules.h"

#include <algorithm>

#include "mime/msText.h"
#include "platform/RegistrySettings.h"

// Only the first 255 characters are looked at, without regard to case. RTF is tested before HTML,
// so a start holding both gives 1. For example "<html><body>" gives 2, plain text gives 0, and an
// empty body gives -1, which leaves the combo box without a selection.
int PreselectedTextFormat(const std::string& body)
{
    if (body.empty())
        return -1;
    const std::string start = body.substr(0, 255);
    if (LowerCase(start).find("{\\rtf") != std::string::npos)
        return 1;
    if (UpperCase(start).find("<HTML>") != std::string::npos)
        return 2;
    return 0;
}

TAdAdrRules::TAdAdrRules(TAddressTable& table, TDialogs& dialogs, TAppState& state, TAdAdrInput input)
    : table_(table), dialogs_(dialogs), state_(state), input_(std::move(input))
{
}

void TAdAdrRules::TextFormatChosen(const std::string& format)
{
    // Index 1 of the format names is the RTF entry, and the comparison is exact, so only that name
    // warns.
    if (format == TextFormatNames()[1])
        dialogs_.MessageDlg("Only chose \"RTF-Text\" if you are shure,\rthat your counterpart can read this format",
                            mtWarning, mbOK);
}

bool TAdAdrRules::InsertAddress(bool sender, const std::string& remarks, const std::string& type,
                                const std::string& format)
{
    const std::string& address = sender ? input_.SenderAddress : input_.ToAddress;
    std::string name = sender ? input_.SenderName : input_.ToName;
    if (Trim(name).empty())
        name = address;
    // A name from a message may be longer than the field; the address never is cut.
    name = CutText(Trim(name), NameSize);
    bool present = false;
    // Without any type in the type table the field's own default is taken.
    const TAddressRecord record{address, name, CutText(remarks, RemarksSize), type.empty() ? DefaultType : type,
                                format.empty() ? TextFormatNames().front() : format};
    // Both the duplicate check and the insert run inside RunShowingError, so a table error in
    // either is shown to the user. A duplicate is reported only after the call returns.
    const bool posted = RunShowingError(dialogs_, [&] {
        present = table_.Exists(address, name);
        if (!present)
            table_.Insert(record);
    });
    if (present)
        dialogs_.ShowMessage("Address still excists");
    return posted;
}

void TAdAdrRules::BlockSender()
{
    const std::string& address = input_.SenderAddress;
    if (dialogs_.MessageDlg("Address [" + address + "]\rnever download, delete immediatly?", mtConfirmation,
                            mbYesNo) != mrYes)
        return;
    std::vector<std::string>& blocked = state_.BlockURL;
    const bool known = std::any_of(blocked.begin(), blocked.end(),
                                   [&](const std::string& entry) { return EqualsNoCase(entry, address); });
    if (known)
        return;
    blocked.push_back(address);
    WriteRegistryList(BriskoRegistryKey, BlockedSendersSection, blocked);
}

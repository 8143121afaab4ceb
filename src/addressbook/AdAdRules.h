// "Add to address book": puts the sender or the first recipient of the displayed message into
// the address book, or blocks the sender for future downloads. No widget: the dialog and the
// tests drive it alike.
#pragma once

#include <string>
#include <vector>

#include "addressbook/AddressTable.h"
#include "session/AppState.h"
#include "session/Dialogs.h"

// The addresses the display view hands over, names already without their quotes.
struct TAdAdrInput {
    std::string SenderAddress;
    std::string ToAddress;
    std::string SenderName;
    std::string ToName;
};

// The text format index to preselect for a body: -1 (none) for an empty body.
int PreselectedTextFormat(const std::string& body);
// The registry list the receive workflow reads its blocked senders from.
inline const std::string BlockedSendersSection = "BlockURL";

class TAdAdrRules {
public:
    TAdAdrRules(TAddressTable& table, TDialogs& dialogs, TAppState& state, TAdAdrInput input);

    const TAdAdrInput& Input() const { return input_; }
    std::vector<std::string> Types() const { return table_.Types(); }

    // A text format was chosen; "RTF-Text" warns that the counterpart must read it.
    void TextFormatChosen(const std::string& format);
    // The "From:" (sender) or "To:" button. Whether the dialog closes: an error the table
    // reports keeps it open.
    bool InsertAddress(bool sender, const std::string& remarks, const std::string& type, const std::string& format);
    // "&Block Address": after the question the sender joins the blocked senders, once.
    void BlockSender();

private:
    TAddressTable& table_;
    TDialogs& dialogs_;
    TAppState& state_;
    TAdAdrInput input_;
};

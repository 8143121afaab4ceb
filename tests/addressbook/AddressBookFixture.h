// The address book's tests share a fresh home with the tables created and open, and a way
// to fill the address table.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "../platform/TestHome.h"
#include "addressbook/AddressTable.h"
#include "session/MailTables.h"
#include "session/ScriptedDialogs.h"

// SetUp runs before each test body. The address table is built on the databases that the mail
// tables opened. `home` is declared first, so it is destroyed last, after the table and the tables
// have closed.
class AddressBookFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The tables get `quiet` as their dialogs, which keeps their calls apart from `dialogs`,
        // the one the tests read back.
        tables = std::make_unique<TMailTables>(quiet);
        // The test stops here unless OpenTables reports nothing.
        ASSERT_TRUE(tables->OpenTables().empty());
        table = std::make_unique<TAddressTable>(tables->Database(mtAdr), tables->Database(mtAdrType));
    }

    void Add(const std::string& address, const std::string& name, const std::string& type = "Friend",
             const std::string& textTyp = "TXT-Text")
    {
        // Remarks stay empty. Without further arguments a record has type "Friend" and plain-text
        // format.
        table->Insert({address, name, "", type, textTyp});
    }

    std::vector<TAddressRecord> All(const TAddressView& view = {}) const
    {
        // A page of up to 1000000 rows from row 0 returns every record of a test, in the view's
        // order and filter.
        return table->Page(view, 0, 1000000);
    }

    TestHome home{"addressbook"};
    TScriptedDialogs quiet;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMailTables> tables;
    std::unique_ptr<TAddressTable> table;
};

inline std::vector<std::string> Entries(const std::vector<TAddressRecord>& records)
{
    std::vector<std::string> entries;
    for (const TAddressRecord& record : records)
        entries.push_back(ListEntry(record.Address, record.Name));
    return entries;
}

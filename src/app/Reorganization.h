// The four table reorganisation commands of the main menu.
#pragma once

#include "session/Dialogs.h"
#include "session/MailTables.h"

// Closes the table, lets the table engine rebuild its file, reports the outcome and opens the
// table again. The address table depends on the address types: it is closed and reopened
// around the reorganisation of the types as well.
void ReorganizeTable(TMailTables& tables, TMailTable table, TDialogs& dialogs);

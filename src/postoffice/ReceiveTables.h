// The entries of the two requirement boxes from the including and excluding tables, and the
// requirements a stored selection stands for.
#pragma once

#include <string>
#include <vector>

#include "postoffice/ReceiveRules.h"
#include "session/MailTables.h"

// The fixed first entry ("All included" or "Nothing excluded") followed by the Index value of
// every record of the table in table order; the first entry alone when the table is closed.
std::vector<std::string> RequirementEntries(const TMailTables& tables, TMailTable table);

// The boxes with entries `inklIndex` and `exklIndex` selected; an index outside its list
// selects nothing and leaves the box's text empty.
TReceiveRequirements StoredRequirements(const std::vector<std::string>& including, int inklIndex,
                                        const std::vector<std::string>& excluding, int exklIndex);

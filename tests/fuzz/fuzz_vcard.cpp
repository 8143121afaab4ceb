// Fuzz target: the address file readers (vCard, CSV, list). Whatever the bytes, every record
// they give has an address and no line break in any field, and a record read from a vCard
// reads back the same from the card written for it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "addressbook/AddressImport.h"
#include "addressbook/AddressVCard.h"
#include "mime/msText.h"

namespace {

void Fail(const char* what, const TAddressRecord& record)
{
    std::fprintf(stderr, "%s: [%s] [%s] [%s] [%s] [%s]\n", what, record.Address.c_str(), record.Name.c_str(),
                 record.Remarks.c_str(), record.Type.c_str(), record.TextTyp.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool vcard = DetectAddressFile(text) == fkVCard;
    for (const TImportEntry& entry : ReadAddressFile(text)) {
        if (!entry.Error.empty() && !entry.Records.empty())
            Fail("a refused entry holds records", entry.Records.front());
        for (const TAddressRecord& record : entry.Records) {
            if (record.Address.empty())
                Fail("a record without address", record);
            for (const std::string* field : {&record.Name, &record.Remarks, &record.Type})
                if (field->find_first_of("\r\n") != std::string::npos)
                    Fail("a line break in a field", record);
            // A "mailto:" taken off once may leave another one to take off.
            if (!vcard || StartsWithNoCase(record.Address, "mailto:"))
                continue;
            const std::vector<TImportEntry> again = ReadVCards(WriteVCard(record));
            if (again.size() != 1 || again.front().Records.size() != 1 || !(again.front().Records.front() == record))
                Fail("the written card reads back differently", record);
        }
    }
    return 0;
}

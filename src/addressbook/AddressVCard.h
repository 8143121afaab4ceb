// vCard files: reading versions 2.1, 3.0 and 4.0 (folded lines, quoted-printable and base64
// values, charset parameters, several cards per file) and writing version 4.0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addressbook/AddressImport.h"

// One entry per card: a record for every e-mail address of the card, named by FN (else N,
// else ORG, else the address), with NOTE as remarks, the first of CATEGORIES as type and our
// own text format property. A card without an address, or one that never ends, is refused.
std::vector<TImportEntry> ReadVCards(std::string_view text);

// One version 4.0 card per record, lines folded at 75 octets.
std::string WriteVCard(const TAddressRecord& record);

// The property that keeps the text format of a record.
inline const std::string TextTypeProperty = "X-BRISKO-TEXTTYPE";

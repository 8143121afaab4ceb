// Editing one mail address with the address dialog. The message engine knows no windows, so
// the edit that belongs to an address lives here, above it.
#pragma once

class QWidget;
class TDialogs;
class TmsMailAddress;

// Shows the address dialog modally, filled with a copy of `address`. OK makes `address` take
// the copy over and returns true; Cancel leaves it unchanged and returns false.
bool EditMailAddress(TmsMailAddress& address, TDialogs& dialogs, QWidget* parent = nullptr);

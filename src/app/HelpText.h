// The program's help page, shown by the help commands in the text window.
#pragma once

#include <string>

std::string HelpText();

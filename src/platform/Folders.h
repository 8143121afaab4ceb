// Where Brisko keeps its files. The data root plays the role of the program folder: the eMails
// tree, connection sets, logs and hand-over files live in it; the shared data folder above it
// holds the tables, address lists and user dictionaries.
#pragma once

#include <string>

// $BRISKO_HOME when set, else $XDG_DATA_HOME/Tarnwel/Brisko/ (default
// ~/.local/share/Tarnwel/Brisko/); always with a trailing "/".
std::string DataRoot();
// The folder above the data root, with a trailing "/".
std::string SharedDataFolder();

// The paths of the eMails tree, each with a trailing "/".
std::string MailFolder();        // eMails/
std::string PostofficeFolder();  // eMails/Postoffice/
std::string SentFolder();        // eMails/Sent/
std::string AttachmentsFolder(); // eMails/Attachments/

// Files in the data root and the shared data folder, by the names the program gives them
// ("Reply.EML", "TempHTML.$$$", "POP3-Log.TXT", "Addresses.mti", "1033.DIC", ...).
std::string DataRootFile(const std::string& name);
std::string SharedDataFile(const std::string& name);

// Creates the four eMails folders with every missing parent; raises EFCreateError with the
// system's reason when one cannot be made.
void CreateMailFolders();

// Moving and copying message files between the mail folders without ever losing or replacing
// one: file by file, each copy on disk before its source goes, a taken name traded for the
// next free one, and a report of what was done and what was not.
#pragma once

#include <string>
#include <vector>

// What happens when the target folder already holds a file of the source's name.
enum TNameClash {
    ncNextFreeName,  // the copy takes the next free name, as filing does
    ncKeepSource,    // the source stays where it is
};

struct TFileTransferReport {
    std::vector<std::string> Done;      // target paths, in the order of the sources
    std::vector<std::string> Renamed;   // "source name -> target name" for each traded name
    std::vector<std::string> Kept;      // sources left in place because their name was taken
    std::vector<std::string> NotDone;   // "source: reason" for each file that failed
    bool Complete() const { return NotDone.empty(); }
};

// The name a new file takes in `folder` when `name` is taken there: a numbered message name
// ("E783045568.EML") counts up its number, any other name becomes "name (2).ext", (3), ...
// Returns `name` itself while it is free.
std::string FreeFileName(const std::string& folder, const std::string& name);

// Copies (or, with `move`, moves) each source into `targetFolder`, one file at a time. A
// copy is written under a name no other file holds, flushed to disk with its folder entry,
// and only then is a moved source removed; a source that cannot be removed takes its copy
// back. A file that fails stays where it was and the next one is tried.
TFileTransferReport TransferFiles(const std::vector<std::string>& sources, const std::string& targetFolder,
                                  bool move, TNameClash clash = ncNextFreeName);

// The lines that tell the user about traded names, kept files and failures; empty when
// there were none.
std::string TransferNotes(const TFileTransferReport& report);

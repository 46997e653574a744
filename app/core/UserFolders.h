// The two folders the program works in: ProgramFolder, where the program and its shipped data
// lie, and UserDataFolder, the user's own under the local application data folder. Both are
// UTF-16 paths ending with "/".
#pragma once
#include "Vcl.h"

namespace core {

extern UnicodeString ProgramFolder;
extern UnicodeString UserDataFolder;

// Once at start-up: sets both folders, creates the user's "Help" and "header" (given the
// shipped "Header/default.jpg" when new) and brings the shipped style-store data into the
// user's "profile/". Nothing that fails here stops the start-up.
void SetupUserFolders();

// The style store's shipped data (source: the program's "Profile/") into the user's (target:
// "profile/"): missing and older files are copied, and each folder's two key files whenever
// the shipped ones are newer or larger or the user's set is incomplete. Both end with "/".
void CopyStyleStoreData(const std::string& source, const std::string& target);

// The program file whose folder becomes ProgramFolder: GetModuleFileNameA's, unless a test of the
// start-up names another (empty: the real one again).
void UseProgramFile(const std::string& path);

}  // namespace core

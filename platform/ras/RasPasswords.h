// The saved passwords of phonebook entries. A password goes to the desktop's secret store
// (the Secret Service on the session bus, through libsecret) when one answers; otherwise it
// lives with the process until the process ends. The phonebook file never holds one.
// Entries are told apart by phonebook and name (case ignored, Windows-1252 rules).
#pragma once

#include <optional>
#include <string>

namespace ras {

// The entry's saved password, or nothing.
std::optional<std::string> LoadEntryPassword(const std::string& Phonebook, const std::string& Entry);
// Saves the password; an empty one removes the saved password.
void SaveEntryPassword(const std::string& Phonebook, const std::string& Entry, const std::string& Password);
// The saved password of OldEntry becomes NewEntry's.
void MoveEntryPassword(const std::string& Phonebook, const std::string& OldEntry, const std::string& NewEntry);

} // namespace ras

// The sounds the user has given to the system's events in the sound scheme, read from the
// user's registry and played without waiting; an event without a sound (or whose sound
// cannot be read or played) falls back to the system beep of its kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The event keys below "\AppEvents\Schemes\Apps\", addressed by their index.
extern const std::array<const char*, 25> kxSoundEvents;

// The sound file of the event (environment variables expanded); empty when the event has
// no current sound, when the index is outside the table, or when the value cannot be read
// as text (a sound setting must never break the message that plays it).
std::string GetSoundFile(int32_t EventIndex);
// True when the event's sound file was started or, with BeepOnFailure, when the beep of
// the event's kind (15 information, 16 warning, 18 error, 19 question, else MB_OK) was.
bool PlaySound(int32_t EventIndex, bool BeepOnFailure);

// Empties the current sound of the event (its key's default value below HKEY_CURRENT_USER
// "\AppEvents\Schemes\Apps\<event>\.Current") when that key exists; the change stays
// after the program ends. An index outside 0 to 24 raises a range error.
void ShutupSysSound(int32_t Index);

// The sound calls of the Windows API subset: PlaySoundA for sound files and MessageBeep
// for the system's beeps. Both go to a sound sink: the process's sink hands files to the
// desktop's sound player (paplay or aplay) and beeps to the desktop's event sounds
// (canberra-gtk-play), without a shell and without waiting; tests install a recorder.
#pragma once

#include "platform/win/Types.h"

#include <string>
#include <vector>

namespace win {

constexpr DWORD SND_SYNC = 0x00000000;
constexpr DWORD SND_ASYNC = 0x00000001;
constexpr DWORD SND_NODEFAULT = 0x00000002;
constexpr DWORD SND_MEMORY = 0x00000004;
constexpr DWORD SND_LOOP = 0x00000008;
constexpr DWORD SND_NOSTOP = 0x00000010;
constexpr DWORD SND_PURGE = 0x00000040;
constexpr DWORD SND_APPLICATION = 0x00000080;
constexpr DWORD SND_ALIAS = 0x00010000;
constexpr DWORD SND_FILENAME = 0x00020000;
constexpr DWORD SND_RESOURCE = 0x00040004;

// The beep of MessageBeep(0xFFFFFFFF): the plain speaker beep.
constexpr UINT MB_SIMPLEBEEP = 0xFFFFFFFF;

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // A sound file by its native path (Windows-1252); true when it was started (or,
    // when not async, played).
    virtual bool PlayFile(const std::string& nativePath, bool async) = 0;
    // The beep of a message-box icon kind (MB_OK, MB_ICONERROR, ...); true on success.
    virtual bool Beep(UINT type) = 0;
    // Stops a sound that plays.
    virtual void Stop() {}
};

// Remembers every call and answers as told.
class RecordingSoundSink : public SoundSink {
public:
    struct Entry {
        bool IsBeep = false;
        std::string File;
        bool Async = false;
        UINT Type = 0;
    };
    bool PlayFile(const std::string& nativePath, bool async) override;
    bool Beep(UINT type) override;
    void Stop() override { ++Stops; }

    std::vector<Entry> Entries;
    int Stops = 0;
    bool PlayResult = true;
    bool BeepResult = true;
};

// The sink in effect: the process's unless a test has set one (nullptr goes back).
SoundSink& CurrentSoundSink();
void SetSoundSink(SoundSink* sink);

// SND_FILENAME (or a name without SND_ALIAS/SND_MEMORY/SND_RESOURCE): the file, its
// Windows-1252 path mapped by the file layer; a file that does not exist fails, and
// unless SND_NODEFAULT the default beep is given instead (the result is then the beep's).
// A null sound, or SND_PURGE, stops what plays. Aliases, memory images and resources are
// not supported (FALSE, or the default beep as above).
BOOL PlaySoundA(LPCSTR sound, void* module, DWORD flags);
BOOL MessageBeep(UINT type);

} // namespace win

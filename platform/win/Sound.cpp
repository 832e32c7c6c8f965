/*
 * Plays sound files and beeps by running command-line players found on the system. PlaySoundA and
 * MessageBeep both go through CurrentSoundSink, which gives the sink set last or, after null, the
 * desktop one. The recording sink starts nothing: it logs each call and returns a preset result.
 * Only the pointer of a set sink is kept, so the sink must outlive its use.
 */
#include "platform/win/Sound.h"

#include "platform/win/CodePage.h"
#include "platform/win/File.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace win {

namespace {

// The desktop's event sound of a beep kind.
const char* eventSoundOf(UINT type) {
    // Only bits 4 to 7 count: 0x31 gives 0x30, the warning, while 0 and 0xFFFFFFFF (giving 0xF0)
    // reach the bell.
    switch (type & 0xF0) {
    case 0x10:
        return "dialog-error";
    case 0x20:
        return "dialog-question";
    case 0x30:
        return "dialog-warning";
    case 0x40:
        return "dialog-information";
    default:
        return "bell";
    }
}

bool startProgram(const char* program, const QStringList& arguments, bool wait) {
    QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty())
        return false;
    if (!wait)
        return QProcess::startDetached(path, arguments);
    // Waiting makes the exit code the result; the detached start above reports only that the
    // program was started.
    return QProcess::execute(path, arguments) == 0;
}

class DesktopSoundSink : public SoundSink {
public:
    bool PlayFile(const std::string& nativePath, bool async) override {
        QString file = QString::fromStdString(AnsiToUtf8(nativePath));
        for (const char* player : {"paplay", "aplay"})
            if (startProgram(player, {file}, !async))
                return true;
        return false;
    }
    bool Beep(UINT type) override {
        return startProgram("canberra-gtk-play", {QStringLiteral("--id=") + QString::fromLatin1(eventSoundOf(type))},
                            false);
    }
};

SoundSink* gSink = nullptr;

} // namespace

bool RecordingSoundSink::PlayFile(const std::string& nativePath, bool async) {
    Entries.push_back({false, nativePath, async, 0});
    return PlayResult;
}

bool RecordingSoundSink::Beep(UINT type) {
    Entries.push_back({true, std::string(), false, type});
    return BeepResult;
}

SoundSink& CurrentSoundSink() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static DesktopSoundSink* desktop = new DesktopSoundSink();
    return gSink ? *gSink : *desktop;
}

void SetSoundSink(SoundSink* sink) {
    gSink = sink;
}

BOOL PlaySoundA(LPCSTR sound, void*, DWORD flags) {
    SoundSink& sink = CurrentSoundSink();
    if (!sound || (flags & SND_PURGE)) {
        sink.Stop();
        return TRUE;
    }
    bool played = false;
    // SND_RESOURCE is compared whole because it can span several bits, one shared with SND_MEMORY.
    if (!(flags & (SND_ALIAS | SND_MEMORY)) && (flags & SND_RESOURCE) != SND_RESOURCE) {
        std::string native = NativePath(sound);
        if (!native.empty() && QFileInfo(QString::fromStdString(AnsiToUtf8(native))).isFile())
            played = sink.PlayFile(native, (flags & SND_ASYNC) != 0);
    }
    if (played)
        return TRUE;
    if (flags & SND_NODEFAULT)
        return FALSE;
    // A default beep that starts also counts as success, even when the file was missing.
    return sink.Beep(0) ? TRUE : FALSE;
}

BOOL MessageBeep(UINT type) {
    return CurrentSoundSink().Beep(type) ? TRUE : FALSE;
}

} // namespace win

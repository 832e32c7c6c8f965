/*
 * Launches files through the Windows shell and turns failing shell codes into German exceptions.
 * The shorter ShellExec overloads fill in defaults and pass down to the six-argument one, which
 * makes the call and, if needed, a second one for the open-with dialog. ShellExec reports failure
 * only by its return value; HandleShellExec feeds that value to HandleShellExecute, which looks it
 * up in a constant table and throws. No state is kept between calls.
 */
#include "Runtime/kxShellAPI.h"

#include "Runtime/kxException.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/File.h"
#include "platform/win/Shell.h"

#include <string>

namespace {

// The texts whose constant ends in Name hold one %s, which HandleShellExecute fills with the file
// name; the others are thrown without arguments.
const vcl::TResStringRec SShellOutOfResources("Das Betriebssystem hat nicht genügend Speicher zur Verfügung.");
const vcl::TResStringRec SShellFileNotFound("Die Datei konnte nicht gefunden werden.");
const vcl::TResStringRec SShellFileNotFoundName("Die Datei \"%s\" konnte nicht gefunden werden.");
const vcl::TResStringRec SShellPathNotFound("Der Verzeichnispfad konnte nicht gefunden werden.");
const vcl::TResStringRec SShellPathNotFoundName("Der Verzeichnispfad von \"%s\" konnte nicht gefunden werden.");
const vcl::TResStringRec SShellAccessDenied("Das Betriebssystem verweigert den Zugriff.");
const vcl::TResStringRec SShellAccessDeniedName("Das Betriebssystem verweigert den Zugriff auf die Datei \"%s\".");
const vcl::TResStringRec SShellOutOfMemory("Es ist nicht genügend Arbeitsspeicher verfügbar.");
const vcl::TResStringRec SShellBadFormat("Die EXE-Datei ist keine gültige Win32-Anwendung.");
const vcl::TResStringRec SShellShare("Die Datei kann nicht durch mehrere Benutzer geöffnet werden.");
const vcl::TResStringRec SShellShareName("Die Datei \"%s\" kann nicht durch mehrere Benutzer geöffnet werden.");
const vcl::TResStringRec SShellAssocIncomplete("Die Programmverknüpfung ist unvollständig oder ungültig.");
const vcl::TResStringRec
    SShellDdeTimeout("Die DDE Transaktion konnte nicht vollständig ausgeführt werden. Request timed out.");
const vcl::TResStringRec SShellDdeFail("Die DDE Transaktion schlug fehl.");
const vcl::TResStringRec SShellDdeBusy("Die DDE Transaktion kann nicht vollständig ausgeführt werden, weil andere DDE "
                                       "Transaktionen bearbeitet werden.");
const vcl::TResStringRec SShellNoAssoc("Mit dieser Datei ist kein Programm zum Öffnen verknüpft.");
const vcl::TResStringRec SShellNoAssocName("Mit der Datei \"%s\" ist kein Programm zum Öffnen verknüpft.");
const vcl::TResStringRec SShellDllNotFound("Die DLL wurde nicht gefunden.");
const vcl::TResStringRec SShellDllNotFoundName("Die DLL \"%s\" wurde nicht gefunden.");

// One row per shell code. The pointers refer to the constants above and own nothing.
struct ShellError {
    int32_t Code;
    const vcl::TResStringRec* Plain;
    const vcl::TResStringRec* Named; // null: the same text with a name
};

// The search stops at the first row with the wanted code, so a second row for the same code would
// have no effect. A code without a row raises nothing.
const ShellError kShellErrors[] = {
    {0, &SShellOutOfResources, nullptr},
    {2, &SShellFileNotFound, &SShellFileNotFoundName},
    {3, &SShellPathNotFound, &SShellPathNotFoundName},
    {5, &SShellAccessDenied, &SShellAccessDeniedName},
    {8, &SShellOutOfMemory, nullptr},
    {11, &SShellBadFormat, nullptr},
    {26, &SShellShare, &SShellShareName},
    {27, &SShellAssocIncomplete, nullptr},
    {28, &SShellDdeTimeout, nullptr},
    {29, &SShellDdeFail, nullptr},
    {30, &SShellDdeBusy, nullptr},
    {31, &SShellNoAssoc, &SShellNoAssocName},
    {32, &SShellDllNotFound, &SShellDllNotFoundName},
};

// A folder counts as not existing, and so does a path whose attributes cannot be read for whatever
// reason.
bool fileExists(const std::string& FileName) {
    win::DWORD attributes = win::GetFileAttributesA(FileName.c_str());
    return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int32_t shellExecute(win::HWND Wnd, const std::string& Verb, const std::string& FileName, const std::string& Parameters,
                     const std::string& Directory, int32_t ShowCmd) {
    // The value returned is a status number, not a usable handle. An empty Directory goes over as
    // null, which leaves the choice of working folder to the system.
    return static_cast<int32_t>(win::ShellExecuteA(Wnd, Verb.c_str(), FileName.c_str(), Parameters.c_str(),
                                                   Directory.empty() ? nullptr : Directory.c_str(), ShowCmd));
}

} // namespace

int32_t ShellExec(win::HWND Wnd, std::string_view Verb, std::string_view FileName, std::string_view Parameters,
                  std::string_view Directory, int32_t ShowCmd) {
    // The views need not end in a zero, so they are copied into strings before c_str() is taken.
    const std::string file(FileName);
    int32_t result =
        shellExecute(Wnd, std::string(Verb), file, std::string(Parameters), std::string(Directory), ShowCmd);
    // Codes 2 and 3 alone do not tell whether the document itself or the program for it is
    // missing, so the file is looked up. With 2 and no such file, 2 is returned as it is; with 2
    // and an existing file, the dialog is requested. Code 31 needs no lookup, and a code such as 5
    // makes no second call.
    bool missing = result == win::SE_ERR_FNF || result == win::SE_ERR_PNF;
    // The second call replaces the first result, so a dialog that starts counts as success. The
    // caller's Verb, Parameters, Directory and ShowCmd are not used for it.
    if ((missing && fileExists(file)) || result == win::SE_ERR_NOASSOC)
        result = shellExecute(Wnd, "OPEN", "rundll32.exe", "shell32.dll,OpenAs_RunDLL " + file, "", win::SW_SHOW);
    return result;
}

int32_t ShellExec(win::HWND Wnd, std::string_view Verb, std::string_view FileName, std::string_view Parameters,
                  int32_t ShowCmd) {
    return ShellExec(Wnd, Verb, FileName, Parameters, "", ShowCmd);
}

int32_t ShellExec(std::string_view Verb, std::string_view FileName, std::string_view Parameters, int32_t ShowCmd) {
    // The shell uses the owner only for its own dialogs, which this platform does not show.
    return ShellExec(win::HWND(0), Verb, FileName, Parameters, ShowCmd);
}

int32_t ShellExec(std::string_view Verb, std::string_view FileName, int32_t ShowCmd) {
    return ShellExec(Verb, FileName, "", ShowCmd);
}

int32_t ShellExec(std::string_view FileName) {
    return ShellExec("OPEN", FileName, win::SW_SHOW);
}

void HandleShellExecute(int32_t Code, std::string_view FileName) {
    for (const ShellError& e : kShellErrors) {
        if (e.Code != Code)
            continue;
        // Code 2 with "a.txt" gives the named text, code 2 with an empty name the plain one. Code
        // 8 gives the plain text even with a name, because its row has no named form.
        if (FileName.empty() || e.Named == nullptr)
            throw EkxShellExecError(*e.Plain);
        throw EkxShellExecError(*e.Named, {std::string(FileName)});
    }
}

void HandleShellExec(win::HWND Wnd, std::string_view Verb, std::string_view FileName, std::string_view Parameters,
                     int32_t ShowCmd) {
    // FileName is the caller's document even when the code comes from the open-with call.
    HandleShellExecute(ShellExec(Wnd, Verb, FileName, Parameters, ShowCmd), FileName);
}

void HandleShellExec(std::string_view FileName) {
    HandleShellExecute(ShellExec(FileName), FileName);
}

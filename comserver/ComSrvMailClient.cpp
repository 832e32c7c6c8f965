/*
 * Writes the registry entries that make a program a mail client, checks the outcome, and puts
 * links into the Send To folder. WriteEntries serves both registration functions:
 * RegisterAsMailClient includes the user's entries and then runs the check, while
 * WriteMailClientMachineEntries leaves them out and does not check. The Windows version selects
 * one of two layouts, the mailto class itself before Vista and a ProgId with Capabilities from
 * Vista on. The check branches at the same version, so a change to a layout usually has to be made
 * in both places.
 */
#include "comserver/ComSrvMailClient.h"

#include "Runtime/kxException.h"
#include "Runtime/kxFileCtrl.h"
#include "Runtime/kxFileInfo.h"
#include "Runtime/kxRegistry.h"
#include "Runtime/kxStr.h"
#include "Runtime/kxSysUtils.h"
#include "platform/com/ShellLink.h"
#include "platform/vcl/SysUtils.h"

#include <filesystem>
#include <memory>

namespace comsrv {
using namespace win;

namespace {

const uint8_t kEditFlags[4] = {2, 0, 0, 0};

bool IsPredefinedRoot(HKEY Root) {
    // The cast keeps the low 32 bits, so a sign-extended handle such as 0xFFFFFFFF80000002 is
    // compared as 0x80000002.
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(Root));
    return value >= 0x80000000u && value <= 0x80000005u;
}

bool BeforeVista() {
    return GetWindowsVersion() < wvWinVista;
}

// The registration's writer: every key opened with creation, skipped with its values when
// it cannot be opened, closed after them.
class TEntryWriter {
public:
    TEntryWriter(TkxRegistry& Reg, bool UserEntries) : FReg(Reg), FUserEntries(UserEntries) {}
    bool Open(HKEY Root, const std::string& Key) {
        FReg.CloseKey();
        FReg.SetRootKey(Root);
        // The user test stands before OpenKey because that call creates missing keys. When Open is
        // skipped or fails, FOpen is false and the Text and EditFlags calls that follow do
        // nothing, so no value lands in a wrong key.
        FOpen = (FUserEntries || Root != HKEY_CURRENT_USER) && FReg.OpenKey(Key, true);
        return FOpen;
    }
    void Text(const std::string& Name, const std::string& Value) {
        if (FOpen)
            FReg.WriteString(Name, Value);
    }
    void EditFlags() {
        if (FOpen)
            FReg.WriteBinaryData("EditFlags", kEditFlags, 4);
    }
    void Close() {
        FReg.CloseKey();
        FOpen = false;
    }

private:
    TkxRegistry& FReg;
    bool FUserEntries;
    bool FOpen = false;
};

// T is the title, used as a value and also as the name of the client's own key; Q is the quoted
// program path and C the finished mailto command.
void WriteEntries(TkxRegistry& Reg, const std::string& T, const std::string& Description, const std::string& Q,
                  const std::string& C, const std::string& OpenParam, const std::string& MapiPath,
                  const std::string& ProgramFile, bool UserEntries) {
    TEntryWriter w(Reg, UserEntries);
    const bool old = BeforeVista();
    if (old) {
        // This delete does not go through the writer, so it needs its own UserEntries test. With
        // the user's key gone the machine's default client applies, which the check counts as
        // rmcDefault before Vista.
        if (UserEntries)
            Reg.DeleteKey(HKEY_CURRENT_USER, "Software\\Clients\\Mail");
        if (w.Open(HKEY_CLASSES_ROOT, "Mailto")) {
            w.Text("", "URL:MailTo Protokoll");
            w.EditFlags();
            w.Text("URL Protocol", "");
        }
        if (w.Open(HKEY_CLASSES_ROOT, "Mailto\\DefaultIcon"))
            w.Text("", Q);
        if (w.Open(HKEY_CLASSES_ROOT, "Mailto\\Shell\\Open\\Command"))
            w.Text("", C);
    } else {
        w.Close();
        // These are the subkeys the older layout fills. In this layout icon and command live under
        // kMailtoProgId, which UserChoice and URLAssociations name.
        Reg.DeleteKey(HKEY_CLASSES_ROOT, "mailto\\DefaultIcon");
        Reg.DeleteKey(HKEY_CLASSES_ROOT, "mailto\\Shell");
        if (w.Open(HKEY_CLASSES_ROOT, kMailtoProgId)) {
            w.Text("", "URL:Mail Protokoll");
            w.EditFlags();
            w.Text("FriendlyTypeName", T);
            w.Text("URL Protocol", "");
        }
        if (w.Open(HKEY_CLASSES_ROOT, std::string(kMailtoProgId) + "\\DefaultIcon"))
            w.Text("", Q);
        if (w.Open(HKEY_CLASSES_ROOT, std::string(kMailtoProgId) + "\\Shell\\Open\\Command"))
            w.Text("", C);
        // The check compares this value and the Progid below to tell rmcDefault from
        // rmcRegistered; both must match for rmcDefault.
        if (w.Open(HKEY_CURRENT_USER, "Software\\Clients\\Mail"))
            w.Text("", T);
        if (w.Open(HKEY_CURRENT_USER,
                   "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\MailTo\\UserChoice"))
            w.Text("Progid", kMailtoProgId);
    }
    const std::string K = "Software\\Clients\\Mail\\" + T;
    if (w.Open(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail"))
        w.Text("", T);
    if (w.Open(HKEY_LOCAL_MACHINE, K)) {
        w.Text("", T);
        w.Text("DLLPath", MapiPath);
    }
    if (!old) {
        if (w.Open(HKEY_LOCAL_MACHINE, K + "\\Capabilities")) {
            w.Text("ApplicationDescription", Description);
            w.Text("ApplicationName", T);
        }
        // No value follows: opening with creation is enough to make the empty key.
        w.Open(HKEY_LOCAL_MACHINE, K + "\\Capabilities\\FileAssociations");
        if (w.Open(HKEY_LOCAL_MACHINE, K + "\\Capabilities\\StartMenu"))
            w.Text("Mail", T);
        if (w.Open(HKEY_LOCAL_MACHINE, K + "\\Capabilities\\URLAssociations"))
            w.Text("MailTo", kMailtoProgId);
    }
    if (w.Open(HKEY_LOCAL_MACHINE, K + "\\Protocols\\MailTo")) {
        w.Text("", "URL:MailTo Protocol");
        w.EditFlags();
        w.Text("URL Protocol", "");
    }
    if (w.Open(HKEY_LOCAL_MACHINE, K + "\\Protocols\\MailTo\\DefaultIcon"))
        w.Text("", ProgramFile);
    if (w.Open(HKEY_LOCAL_MACHINE, K + "\\Protocols\\MailTo\\Shell\\Open\\Command"))
        w.Text("", C);
    // With the program C:\P\app.exe and OpenParam /m the command is "C:\P\app.exe" /m; an empty
    // OpenParam adds no trailing blank.
    if (w.Open(HKEY_LOCAL_MACHINE, K + "\\Shell\\Open\\Command"))
        w.Text("", OpenParam.empty() ? Q : Q + " " + OpenParam);
    // The value is a path below HKEY_LOCAL_MACHINE and leads to the Capabilities key written
    // above, so both must use the same K. Testing old first keeps the key from being created
    // before Vista.
    if (!old && w.Open(HKEY_LOCAL_MACHINE, "Software\\RegisteredApplications"))
        w.Text(T, K + "\\Capabilities");
    w.Close();
}

bool Same(const std::string& A, const std::string& B) {
    return AnsiSameText(A, B);
}

} // namespace

// A root outside 0x80000000 to 0x80000005 raises before the registry is touched. A key that cannot
// be opened ends the call without writing.
void WriteRegistryString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value) {
    if (!IsPredefinedRoot(Root))
        throw EkxRegistryError("Kein Registrierungsschlüssel: " + vcl::IntToHex(uint32_t(reinterpret_cast<uintptr_t>(Root)), 8));
    auto Reg = std::make_unique<TkxRegistry>();
    Reg->SetRootKey(Root);
    if (!Reg->OpenKey(Key, true))
        return;
    Reg->WriteString(Name, Value);
    Reg->CloseKey();
}

int32_t RegisterAsMailClient(const std::string& Title, const std::string& Description, const std::string& ProgramFile,
                             const std::string& FmtCmdLine, const std::string& OpenParam, const std::string& MapiPath,
                             const TkxVersion& MapiVersion) {
    try {
        TkxRegistry Reg;
        // Built once for writing and checking, because before Vista the check compares the stored
        // command with this very string. The format "%s" /mail gives "C:\P\app.exe" /mail for the
        // program C:\P\app.exe.
        const std::string C = vcl::Format(FmtCmdLine, {ProgramFile});
        WriteEntries(Reg, Title, Description, "\"" + ProgramFile + "\"", C, OpenParam, MapiPath, ProgramFile, true);
        return CheckMailClientRegistration(Title, C, MapiPath, MapiVersion);
    } catch (const std::exception&) {
        // A failing Format ends here as well as a failing write. Entries written before the
        // exception stay in place.
        return rmcFailed;
    }
}

bool WriteMailClientMachineEntries(const std::string& Title, const std::string& Description,
                                   const std::string& ProgramFile, const std::string& FmtCmdLine,
                                   const std::string& OpenParam, const std::string& MapiPath) {
    try {
        TkxRegistry Reg;
        WriteEntries(Reg, Title, Description, "\"" + ProgramFile + "\"", vcl::Format(FmtCmdLine, {ProgramFile}),
                     OpenParam, MapiPath, ProgramFile, false);
        // True means that no exception was raised; keys that could not be opened were skipped by
        // the writer and do not turn the result to false.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int32_t CheckMailClientRegistration(const std::string& Title, const std::string& Command, const std::string& MapiPath,
                                    const TkxVersion& MapiVersion) {
    std::error_code ec;
    // The file is tested first because the next step reads its version. The order of the tests
    // also decides which code is returned when several things are wrong.
    if (MapiPath.empty() || !std::filesystem::is_regular_file(MapiPath, ec))
        return rmcMapiMissing;
    // A MapiVersion of 0 turns the minimum off. Otherwise a DLL of version 4.0 against a required
    // 4.1 gives rmcMapiTooOld.
    if (TkxVersion::NotEqual(MapiVersion, 0) && CompareVersion(GetFileinfoVersion(MapiPath), MapiVersion) < 0)
        return rmcMapiTooOld;
    TkxRegistry Reg(KEY_READ);
    const std::string subsystem = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
    // WriteEntries does not set these two values, so registering again does not change this
    // outcome.
    if (Reg.ReadString(HKEY_LOCAL_MACHINE, subsystem, "MAPI", "") != "1" ||
        Reg.ReadString(HKEY_LOCAL_MACHINE, subsystem, "MAPIX", "") != "1")
        return rmcIncomplete;
    int32_t result;
    const std::string userClient = Reg.ReadString(HKEY_CURRENT_USER, "Software\\Clients\\Mail", "", "");
    if (BeforeVista()) {
        if (!Same(Reg.ReadString(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", "", ""), Command) ||
            !Same(Reg.ReadString(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail", "", ""), Title))
            return rmcIncomplete;
        // Without a user entry the machine's client applies, and that was just found to be Title,
        // so an empty value counts as the default. Another program's name gives rmcRegistered.
        result = userClient.empty() || Same(userClient, Title) ? rmcDefault : rmcRegistered;
    } else {
        if (!Reg.KeyExists(HKEY_CLASSES_ROOT, kMailtoProgId))
            return rmcIncomplete;
        // Unlike the branch above, a missing user entry does not count as the default here.
        if (!Same(userClient, Title))
            result = rmcRegistered;
        else
            result = Same(Reg.ReadString(HKEY_CURRENT_USER,
                                         "Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\MailTo\\UserChoice",
                                         "Progid", ""),
                          kMailtoProgId)
                         ? rmcDefault
                         : rmcRegistered;
    }
    // Comes last but overrides the result: even rmcDefault is dropped when DLLPath names another
    // file than MapiPath.
    if (!Same(Reg.ReadString(HKEY_LOCAL_MACHINE, "Software\\Clients\\Mail\\" + Title, "DLLPath", ""), MapiPath))
        return rmcIncomplete;
    return result;
}

std::string GetSendToLinkName(const std::string& FileName, const std::string& LinkName) {
    // "Mail" becomes "Mail.lnk", "Mail.LNK" stays as it is and "Mail.txt" becomes "Mail.lnk". A
    // name of blanks only counts as missing and falls back to the base name of FileName.
    if (!Trim(LinkName).empty()) {
        const std::string ext = ExtractFileExt(LinkName);
        if (ext.empty())
            return LinkName + ".lnk";
        if (AnsiSameText(ext, ".lnk"))
            return LinkName;
        return ReplaceFileExtension(LinkName, ".lnk");
    }
    return ExtractBaseName(FileName) + ".lnk";
}

void CreateSendToLinkFile(const std::string& FileName, const std::string& Params, const std::string& LinkName,
                          const std::string& Hint, bool Overwrite) {
    // The extension is settled first, so the test below sees the name that will really be used; a
    // name such as "a:b" ends the call without a link.
    const std::string name = GetSendToLinkName(FileName, LinkName);
    // The name stays inside the Send To folder.
    if (name.find_first_of("\\/:") != std::string::npos || name.find("..") != std::string::npos)
        return;
    // Folder and name are joined below without a separator, so the folder must already end with
    // one. An empty folder ends the call, as the link would otherwise go to a path relative to the
    // current directory.
    const std::string folder = ForcePath(GetShellFolder(12));
    if (folder.empty())
        return;
    std::error_code ec;
    // Without Overwrite an existing link is kept as it is, even if it points to another program.
    if (!Overwrite && std::filesystem::exists(folder + name, ec))
        return;
    CreateShellLink(FileName, folder + name, Hint, Params);
}

bool CreateShellLink(const std::string& Target, const std::string& LinkFile, const std::string& Description,
                     const std::string& Arguments) {
    com::TShellLink link;
    link.Path = Target;
    link.Description = Description;
    if (!Arguments.empty())
        link.Arguments = Arguments;
    link.Save(LinkFile); // the save's own result is not inspected
    return true;
}

} // namespace comsrv

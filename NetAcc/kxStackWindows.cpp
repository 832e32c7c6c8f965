/*
 * Carries out the stack's operations with the Winsock functions of kxWinSocket. The first stack
 * constructed starts Winsock for the process and the unit's finalisation ends it, with
 * GWinsockInitialised linking the two. Dotted addresses and host-order ports are turned into
 * sockaddr_in records on the way in and back on the way out. Plain socket calls return Winsock's
 * result untested, so the caller passes it to CheckForSocketError; host lookups and the socket
 * name queries do that themselves and throw.
 */
#include "NetAcc/kxStackWindows.h"

#include "NetAcc/kxWinSocket.h"
#include "Runtime/kxException.h"
#include "Runtime/kxStr.h"
#include "platform/vcl/SysConst.h"
#include "platform/win/File.h"
#include "platform/win/Synch.h"
#include "platform/win/SysInfo.h"

#include <cstring>

bool GWinsockInitialised = false;

namespace ws = kxWinSocket;

namespace {

constinit const vcl::TResStringRec SHostNotFound{"Host nicht gefunden."};
constinit const vcl::TResStringRec SSetSizeExceeded{"Mengengröße überschritten."};
constinit const vcl::TResStringRec SInvalidServiceName{"%s ist kein gültiger Service."};
constinit const vcl::TResStringRec SInvalidAddress{"'%s' ist keine gültige IPv4-Adresse"};

[[noreturn]] void RaiseSetSizeExceeded() {
    throw EkxStackSetSizeExceeded(vcl::LoadResString(SSetSizeExceeded));
}

// Both limits are allowed. The test comes before the narrowing casts: port 65536 would otherwise
// become 0 as a uint16_t.
void CheckRange(int32_t Value, int32_t Low, int32_t High) {
    if (Value < Low || Value > High)
        throw vcl::ERangeError(vcl::LoadResString(vcl::SRangeError));
}

// Address and NetPort must already be in network order; Family is in host order. The fields not
// set here stay zero.
win::sockaddr_in MakeAddress(int32_t Family, uint32_t Address, uint16_t NetPort) {
    win::sockaddr_in a{};
    a.sin_family = short(Family);
    a.sin_port = NetPort;
    a.sin_addr.s_addr = Address;
    return a;
}

// "0x" in either case becomes the "$" the integer conversion reads as hexadecimal.
std::string HexPrefixed(std::string Part) {
    // "0x1F" becomes "$1F", which converts to 31; other text passes unchanged.
    if (Part.size() >= 2 && Part[0] == '0' && (Part[1] == 'x' || Part[1] == 'X'))
        Part.replace(0, 2, "$");
    return Part;
}

} // namespace

TkxStackWindows::TkxStackWindows() {
    if (!GWinsockInitialised) {
        InitializeWinSock();
        // Set only after the start has returned, so if it throws, the next constructor tries
        // again.
        GWinsockInitialised = true;
    }
}

void TkxStackWindows::PopulateLocalAddresses() {
    if (!FLocalAddresses)
        FLocalAddresses = std::make_unique<vcl::TStringList>();
    FLocalAddresses->Clear();
    std::string name = GetHostName();
    win::hostent* host = ws::gethostbyname(name.c_str());
    if (!host) {
        // gethostbyname signals failure with null, so a literal -1 forces the error path. With
        // nothing tolerated this call throws, and the return after it is never reached.
        // ResolveHost and ResolveAddress do the same.
        CheckForSocketError(-1);
        return;
    }
    // The list ends with a null pointer. The range check lets 251 addresses through and throws
    // ERangeError at the next one.
    for (int i = 0; host->h_addr_list[i]; ++i) {
        CheckRange(i, 0, 250);
        TkxIPv4Address a;
        // Copied out because the hostent belongs to Winsock, which reuses it for later lookups.
        std::memcpy(a.data(), host->h_addr_list[i], 4);
        FLocalAddresses->Add(AddressToText(a));
    }
}

std::string TkxStackWindows::GetLocalAddress() {
    return GetLocalAddresses()->Strings(0);
}

vcl::TStrings* TkxStackWindows::GetLocalAddresses() {
    // Looks the addresses up afresh on each call. The list stays owned by the stack, and the next
    // call clears and refills it behind the pointer returned earlier.
    PopulateLocalAddresses();
    return FLocalAddresses.get();
}

TkxSocketHandle TkxStackWindows::Accept(TkxSocketHandle Socket, std::string& Address, int32_t& Port) {
    win::sockaddr_in a{};
    int length = sizeof a;
    TkxSocketHandle result = ws::accept(Socket, reinterpret_cast<win::sockaddr*>(&a), &length);
    TkxIPv4Address bytes;
    std::memcpy(bytes.data(), &a.sin_addr.s_addr, 4);
    Address = AddressToText(bytes);
    // The parentheses around the name keep a function-like macro called ntohs from being expanded;
    // the other byte-order calls do the same.
    Port = (ws::ntohs)(a.sin_port);
    return result;
}

int32_t TkxStackWindows::Bind(TkxSocketHandle Socket, int32_t Family, const std::string& Address, int32_t Port) {
    CheckRange(Family, 0, 65535);
    CheckRange(Port, 0, 65535);
    // An empty address binds to 0, which means every local interface. Connect and SendTo have no
    // such case, and empty text throws EConvertError there.
    uint32_t address = Address.empty() ? 0 : TextToAddressValue(Address);
    win::sockaddr_in a = MakeAddress(Family, address, (ws::htons)(uint16_t(Port)));
    return ws::bind(Socket, reinterpret_cast<win::sockaddr*>(&a), sizeof a);
}

int32_t TkxStackWindows::CloseSocket(TkxSocketHandle Socket) {
    return ws::closesocket(Socket);
}

int32_t TkxStackWindows::Connect(TkxSocketHandle Socket, int32_t Family, const std::string& Address, int32_t Port) {
    CheckRange(Family, 0, 65535);
    CheckRange(Port, 0, 65535);
    win::sockaddr_in a = MakeAddress(Family, TextToAddressValue(Address), (ws::htons)(uint16_t(Port)));
    return ws::connect(Socket, reinterpret_cast<win::sockaddr*>(&a), sizeof a);
}

std::string TkxStackWindows::ResolveHost(const std::string& Host) {
    win::hostent* host = ws::gethostbyname(Host.c_str());
    if (!host) {
        CheckForSocketError(-1);
        return {};
    }
    TkxIPv4Address a;
    // Takes the first address and ignores any others the host has.
    std::memcpy(a.data(), host->h_addr_list[0], 4);
    return AddressToText(a);
}

std::string TkxStackWindows::GetHostName() {
    // One byte larger than the length passed on, so the last byte remains for the terminator even
    // when the name fills the rest.
    char buffer[251] = {};
    // Failure gives an empty name instead of an exception.
    if (ws::gethostname(buffer, 250) != 0)
        return {};
    buffer[250] = '\0';
    return buffer;
}

std::string TkxStackWindows::ResolveAddress(const std::string& Address) {
    // The value is already in network order, as gethostbyaddr expects, so it is passed on byte for
    // byte.
    uint32_t value = ws::inet_addr(Address.c_str());
    win::hostent* host = ws::gethostbyaddr(reinterpret_cast<const char*>(&value), 4, 2);
    if (!host) {
        CheckForSocketError(-1);
        return {};
    }
    return host->h_name;
}

int32_t TkxStackWindows::ServiceToPort(const std::string& Service) {
    // A known service name wins, and its port comes in network order. Otherwise the text is read
    // as a number, so "80" and "0x50" both give 80. The port range is checked later, by Bind,
    // Connect and SendTo.
    if (win::servent* entry = ws::getservbyname(Service.c_str(), nullptr))
        return (ws::ntohs)(uint16_t(entry->s_port));
    try {
        return vcl::StrToInt(HexPrefixed(Trim(Service)));
    } catch (const vcl::EConvertError&) {
        throw EkxInvalidServiceName(vcl::Format(vcl::LoadResString(SInvalidServiceName), {Service}));
    }
}

std::unique_ptr<vcl::TStringList> TkxStackWindows::PortToServiceNames(int32_t Port) {
    auto list = std::make_unique<vcl::TStringList>();
    CheckRange(Port, 0, 65535);
    // The official name comes first, then the aliases. A port without an entry gives an empty
    // list, not an error.
    if (win::servent* entry = ws::getservbyport((ws::htons)(uint16_t(Port)), nullptr)) {
        list->Add(entry->s_name);
        for (char** alias = entry->s_aliases; alias && *alias; ++alias)
            list->Add(*alias);
    }
    return list;
}

uint16_t TkxStackWindows::HostToNetShort(uint16_t Value) {
    return (ws::htons)(Value);
}

int32_t TkxStackWindows::Listen(TkxSocketHandle Socket, int32_t Backlog) {
    return ws::listen(Socket, Backlog);
}

uint16_t TkxStackWindows::NetToHostShort(uint16_t Value) {
    return (ws::ntohs)(Value);
}

uint32_t TkxStackWindows::HostToNetLong(uint32_t Value) {
    return (ws::htonl)(Value);
}

uint32_t TkxStackWindows::NetToHostLong(uint32_t Value) {
    return (ws::ntohl)(Value);
}

int32_t TkxStackWindows::Recv(TkxSocketHandle Socket, void* Buffer, int32_t Length, int32_t Flags) {
    // Returns the byte count, 0 once the peer has closed the connection, or -1 for an error the
    // caller has to check.
    return ws::recv(Socket, static_cast<char*>(Buffer), Length, Flags);
}

int32_t TkxStackWindows::RecvFrom(TkxSocketHandle Socket, void* Buffer, int32_t Length, int32_t Flags,
                                  std::string& Address, int32_t& Port) {
    win::sockaddr_in a{};
    int length = sizeof a;
    int32_t result = ws::recvfrom(Socket, static_cast<char*>(Buffer), Length, Flags,
                                  reinterpret_cast<win::sockaddr*>(&a), &length);
    TkxIPv4Address bytes;
    std::memcpy(bytes.data(), &a.sin_addr.s_addr, 4);
    Address = AddressToText(bytes);
    Port = (ws::ntohs)(a.sin_port);
    return result;
}

int32_t TkxStackWindows::Select(vcl::TList* ReadList, vcl::TList* WriteList, vcl::TList* ExceptList,
                                int32_t Timeout) {
    // Zeroed, so a null list leaves its set empty.
    win::fd_set sets[3]{};
    SetFDSet(ReadList, sets[0]);
    SetFDSet(WriteList, sets[1]);
    SetFDSet(ExceptList, sets[2]);
    if (Timeout < 0 && Timeout != -2) {
        // Any other negative time would be a negative time record.
        ws::WSASetLastError(win::WSAEINVAL);
        // The error code set above lets CheckForSocketError treat this like a failure reported by
        // Winsock.
        return -1;
    }
    // 2500 ms become 2 s and 500000 microseconds. For -2 the record is filled but not used, as a
    // null pointer is passed and select waits without limit.
    win::timeval time{Timeout / 1000, (Timeout % 1000) * 1000};
    int32_t result = ws::select(0, ReadList ? &sets[0] : nullptr, WriteList ? &sets[1] : nullptr,
                                ExceptList ? &sets[2] : nullptr, Timeout == -2 ? nullptr : &time);
    // Each list is overwritten with the handles that are ready, so the caller must refill it
    // before the next call. A time-out returns 0 and empties the lists; an error leaves them as
    // they were.
    if (result >= 0) {
        GetFDSet(ReadList, sets[0]);
        GetFDSet(WriteList, sets[1]);
        GetFDSet(ExceptList, sets[2]);
    }
    return result;
}

int32_t TkxStackWindows::Send(TkxSocketHandle Socket, const void* Buffer, int32_t Length, int32_t Flags) {
    // May take fewer bytes than Length; the caller has to send the rest.
    return ws::send(Socket, static_cast<const char*>(Buffer), Length, Flags);
}

int32_t TkxStackWindows::SendTo(TkxSocketHandle Socket, const void* Buffer, int32_t Length, int32_t Flags,
                                const std::string& Address, int32_t Port) {
    CheckRange(Port, 0, 65535);
    win::sockaddr_in a = MakeAddress(2, TextToAddressValue(Address), (ws::htons)(uint16_t(Port)));
    return ws::sendto(Socket, static_cast<const char*>(Buffer), Length, Flags, reinterpret_cast<win::sockaddr*>(&a),
                      sizeof a);
}

int32_t TkxStackWindows::SetSockOpt(TkxSocketHandle Socket, int32_t Level, int32_t OptName, const std::string& Value,
                                    int32_t Length) {
    // Value holds the option's raw bytes, not text. Length may be shorter than the string but not
    // longer, or setsockopt would read past its end; a 4-byte option needs at least 4 characters.
    if (Length < 0 || size_t(Length) > Value.size()) {
        ws::WSASetLastError(win::WSAEFAULT);
        return -1;
    }
    return ws::setsockopt(Socket, Level, OptName, Value.data(), Length);
}

TkxSocketHandle TkxStackWindows::CreateSocket(int32_t Family, int32_t SocketType, int32_t Protocol) {
    return ws::socket(Family, SocketType, Protocol);
}

int32_t TkxStackWindows::Shutdown(TkxSocketHandle Socket, int32_t How) {
    return ws::shutdown(Socket, How);
}

std::string TkxStackWindows::TranslateSocketErrorMsg(int32_t ErrorCode) {
    // The base table has no entry for this code and would give an empty text.
    if (ErrorCode == 11001)
        return vcl::Format("Socket-Fehler # %d\r\n%s", {ErrorCode, vcl::LoadResString(SHostNotFound)});
    return TkxStack::TranslateSocketErrorMsg(ErrorCode);
}

int32_t TkxStackWindows::GetLastSocketError() {
    return ws::WSAGetLastError();
}

void TkxStackWindows::GetPeerName(TkxSocketHandle Socket, int32_t& Family, std::string& Address, int32_t& Port) {
    SocketName(Socket, true, Family, Address, Port);
}

void TkxStackWindows::GetSockName(TkxSocketHandle Socket, int32_t& Family, std::string& Address, int32_t& Port) {
    SocketName(Socket, false, Family, Address, Port);
}

void TkxStackWindows::SocketName(TkxSocketHandle Socket, bool Peer, int32_t& Family, std::string& Address,
                                 int32_t& Port) {
    win::sockaddr_in a{};
    int length = sizeof a;
    auto* name = reinterpret_cast<win::sockaddr*>(&a);
    // Throws before any output is written, so after an error Family, Address and Port keep their
    // old values.
    CheckForSocketError(Peer ? ws::getpeername(Socket, name, &length) : ws::getsockname(Socket, name, &length));
    TkxIPv4Address bytes;
    std::memcpy(bytes.data(), &a.sin_addr.s_addr, 4);
    Family = a.sin_family;
    Address = AddressToText(bytes);
    Port = (ws::ntohs)(a.sin_port);
}

int32_t TkxStackWindows::GetSockOpt(TkxSocketHandle Socket, int32_t Level, int32_t OptName, char* Value,
                                    int32_t& Length) {
    // Length works both ways: on entry the room in Value, on return the number of bytes Winsock
    // stored.
    int length = Length;
    int32_t result = ws::getsockopt(Socket, Level, OptName, Value, &length);
    Length = length;
    return result;
}

int32_t TkxStackWindows::Cleanup() {
    return ws::WSACleanup();
}

std::string TkxStackWindows::AddressToText(const TkxIPv4Address& Address) {
    return vcl::Format("%0:d.%1:d.%2:d.%3:d", {int32_t(Address[0]), int32_t(Address[1]), int32_t(Address[2]),
                                                int32_t(Address[3])});
}

TkxIPv4Address TkxStackWindows::TextToAddress(const std::string& Text) {
    TkxIPv4Address result{};
    std::string rest = Text;
    // Exactly four parts are required. "10.0x1F.0.1" gives 10, 31, 0, 1; "1.2.3" fails on its
    // empty fourth part, and "1.2.3.4.5" on the dot after the fourth.
    for (size_t i = 0; i < 4; ++i) {
        size_t dot = rest.find('.');
        std::string part = rest.substr(0, dot);
        if (dot != std::string::npos && i == 3)
            throw vcl::EConvertError(vcl::Format(vcl::LoadResString(SInvalidAddress), {Text}));
        rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        // A missing part is empty and fails the conversion.
        int32_t value = vcl::StrToInt(HexPrefixed(Trim(part)));
        // Tested before the cast, which would turn 256 into 0.
        if (value < 0 || value > 255)
            throw vcl::EConvertError(vcl::Format(vcl::LoadResString(SInvalidAddress), {Text}));
        result[i] = uint8_t(value);
    }
    return result;
}

TkxSocketHandle TkxSocketListWindows::GetItem(int32_t Index) {
    if (Index < 0 || uint32_t(Index) >= FFds.fd_count)
        RaiseSetSizeExceeded();
    return FFds.fd_array[Index];
}

void TkxSocketListWindows::Add(TkxSocketHandle Handle) {
    // Keeps the write below inside fd_array. Duplicates aren't looked for, so a handle added twice
    // takes two places.
    if (FFds.fd_count >= uint32_t(win::WSA_FD_SETSIZE))
        RaiseSetSizeExceeded();
    FFds.fd_array[FFds.fd_count++] = Handle;
}

void TkxSocketListWindows::Remove(TkxSocketHandle Handle) {
    for (uint32_t i = 0; i < FFds.fd_count; ++i)
        if (FFds.fd_array[i] == Handle) {
            // The last handle fills the gap, so the order changes: removing 5 from 5, 7, 9 leaves
            // 9, 7. Only the first match goes, and an unknown handle changes nothing.
            FFds.fd_array[i] = FFds.fd_array[FFds.fd_count - 1];
            FFds.fd_array[FFds.fd_count - 1] = 0;
            --FFds.fd_count;
            return;
        }
}

int32_t TkxSocketListWindows::Count() {
    return int32_t(FFds.fd_count);
}

TkxStack* NewStackWindows() {
    // The caller owns the new object. The signature matches TkxStackClass, so the function can be
    // assigned to GStackClass.
    return new TkxStackWindows();
}

TkxSocketList* NewSocketListWindows() {
    return new TkxSocketListWindows();
}

// Returns 0 when the file can't be opened, when sending fails and when the file is empty, so a
// caller can't tell these apart.
uint32_t ServeFile(TkxSocketHandle Socket, const std::string& FileName) {
    win::HANDLE file = win::CreateFileA(FileName.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                        win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL | win::FILE_FLAG_SEQUENTIAL_SCAN,
                                        nullptr);
    if (file == win::INVALID_HANDLE_VALUE)
        return 0;
    uint32_t result = 0;
    try {
        // A byte count of 0 asks TransmitFile for the whole file. It reports only success or
        // failure, so the file's size, its low 32 bits, is returned as the count.
        if (ws::TransmitFile(Socket, file, 0, 0, nullptr, nullptr, 0))
            result = win::GetFileSize(file, nullptr);
    } catch (...) {
        // Closes the handle on the exception path too, then passes the exception on unchanged.
        win::CloseHandle(file);
        throw;
    }
    win::CloseHandle(file);
    return result;
}

void GetFDSet(vcl::TList* List, const win::fd_set& Set) {
    if (!List)
        return;
    // The old handles are dropped even when the set is empty.
    List->Clear();
    List->SetCapacity(int32_t(Set.fd_count));
    for (uint32_t i = 0; i < Set.fd_count; ++i)
        List->Add(SocketToItem(Set.fd_array[i]));
}

void SetFDSet(vcl::TList* List, win::fd_set& Set) {
    if (!List)
        return;
    // Checked before the first write, so a list that is too long throws without touching the set.
    if (List->Count() > win::WSA_FD_SETSIZE)
        RaiseSetSizeExceeded();
    for (int32_t i = 0; i < List->Count(); ++i)
        Set.fd_array[i] = ItemToSocket(List->Items(i));
    Set.fd_count = uint32_t(List->Count());
}

void kxStackWindowsInitialization() {
    // Only the list factory is installed here; GStackClass must be set separately before
    // CreateStack.
    GSocketListClass = &NewSocketListWindows;
    win::OSVERSIONINFOA info{};
    // GetVersionExA reads this size to learn which record it was given, so it must be set before
    // the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (win::GetVersionExA(&info) && info.dwPlatformId == 2)
        GServeFileProc = &ServeFile;
}

void kxStackWindowsFinalization() {
    // If no stack was ever constructed, Winsock wasn't started here and there is nothing to end.
    // Clearing the flag makes a second call do nothing and lets a later stack start Winsock again.
    if (GWinsockInitialised) {
        ws::WSACleanup();
        GWinsockInitialised = false;
    }
}

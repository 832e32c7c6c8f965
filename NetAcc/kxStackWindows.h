// The socket stack on Winsock 2 through the function variables of kxWinSocket, its socket
// list in the layout of a Winsock fd_set, and the whole-file send.
#pragma once

#include "NetAcc/kxStack.h"
#include "platform/win/Winsock.h"

class TkxStackWindows : public TkxStack {
public:
    // Starts Winsock on first use (InitializeWinSock); a failure fails the construction.
    TkxStackWindows();

    void PopulateLocalAddresses() override;
    std::string GetLocalAddress() override;
    vcl::TStrings* GetLocalAddresses() override;
    TkxSocketHandle Accept(TkxSocketHandle Socket, std::string& Address, int32_t& Port) override;
    int32_t Bind(TkxSocketHandle Socket, int32_t Family, const std::string& Address, int32_t Port) override;
    int32_t CloseSocket(TkxSocketHandle Socket) override;
    int32_t Connect(TkxSocketHandle Socket, int32_t Family, const std::string& Address, int32_t Port) override;
    std::string ResolveHost(const std::string& Host) override;
    // Empty when the system gives no name.
    std::string GetHostName() override;
    std::string ResolveAddress(const std::string& Address) override;
    int32_t ServiceToPort(const std::string& Service) override;
    std::unique_ptr<vcl::TStringList> PortToServiceNames(int32_t Port) override;
    uint16_t HostToNetShort(uint16_t Value) override;
    int32_t Listen(TkxSocketHandle Socket, int32_t Backlog) override;
    uint16_t NetToHostShort(uint16_t Value) override;
    uint32_t HostToNetLong(uint32_t Value) override;
    uint32_t NetToHostLong(uint32_t Value) override;
    int32_t Recv(TkxSocketHandle Socket, void* Buffer, int32_t Length, int32_t Flags) override;
    int32_t RecvFrom(TkxSocketHandle Socket, void* Buffer, int32_t Length, int32_t Flags, std::string& Address,
                     int32_t& Port) override;
    // A time-out below 0 other than -2 is refused with 10022.
    int32_t Select(vcl::TList* ReadList, vcl::TList* WriteList, vcl::TList* ExceptList, int32_t Timeout) override;
    int32_t Send(TkxSocketHandle Socket, const void* Buffer, int32_t Length, int32_t Flags) override;
    int32_t SendTo(TkxSocketHandle Socket, const void* Buffer, int32_t Length, int32_t Flags,
                   const std::string& Address, int32_t Port) override;
    // A length beyond the value is refused with 10014 (the bytes are not there).
    int32_t SetSockOpt(TkxSocketHandle Socket, int32_t Level, int32_t OptName, const std::string& Value,
                       int32_t Length) override;
    TkxSocketHandle CreateSocket(int32_t Family, int32_t SocketType, int32_t Protocol) override;
    int32_t Shutdown(TkxSocketHandle Socket, int32_t How) override;
    std::string TranslateSocketErrorMsg(int32_t ErrorCode) override;
    int32_t GetLastSocketError() override;
    void GetPeerName(TkxSocketHandle Socket, int32_t& Family, std::string& Address, int32_t& Port) override;
    void GetSockName(TkxSocketHandle Socket, int32_t& Family, std::string& Address, int32_t& Port) override;
    int32_t GetSockOpt(TkxSocketHandle Socket, int32_t Level, int32_t OptName, char* Value, int32_t& Length) override;
    int32_t Cleanup() override;
    std::string AddressToText(const TkxIPv4Address& Address) override;
    // Exactly four parts of 0 to 255 (decimal, or hexadecimal behind "0x"), blanks around
    // them allowed; anything else raises EConvertError.
    TkxIPv4Address TextToAddress(const std::string& Text) override;

private:
    // The family, address and port of the socket's peer or of the socket itself.
    void SocketName(TkxSocketHandle Socket, bool Peer, int32_t& Family, std::string& Address, int32_t& Port);
};

class TkxSocketListWindows : public TkxSocketList {
public:
    TkxSocketHandle GetItem(int32_t Index) override;
    void Add(TkxSocketHandle Handle) override;
    void Remove(TkxSocketHandle Handle) override;
    int32_t Count() override;

private:
    win::fd_set FFds{};
};

extern bool GWinsockInitialised;

TkxStack* NewStackWindows();
TkxSocketList* NewSocketListWindows();
// Sends a whole file; its size, or 0 when it cannot be opened or sent.
uint32_t ServeFile(TkxSocketHandle Socket, const std::string& FileName);
void GetFDSet(vcl::TList* List, const win::fd_set& Set);
void SetFDSet(vcl::TList* List, win::fd_set& Set);

void kxStackWindowsInitialization();
void kxStackWindowsFinalization();

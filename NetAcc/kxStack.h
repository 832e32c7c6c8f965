// The socket stack: every socket operation of the library as a virtual operation of one
// process-wide object, the German error texts, the test of Winsock-style results, and the
// abstract list of socket handles. Addresses are IPv4 only, as dotted text.
#pragma once

#include "platform/vcl/Classes.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

// A 32-bit Winsock socket handle.
using TkxSocketHandle = uint32_t;
using TkxIPv4Address = std::array<uint8_t, 4>;

class TkxStack : public vcl::TObject {
public:
    TkxStack() = default;
    ~TkxStack() override;

    virtual void PopulateLocalAddresses() = 0;
    virtual std::string GetLocalAddress() = 0;
    virtual vcl::TStrings* GetLocalAddresses() = 0;
    // The new socket handle; Address and Port mean something only when one is returned.
    virtual TkxSocketHandle Accept(TkxSocketHandle Socket, std::string& Address, int32_t& Port) = 0;
    virtual int32_t Bind(TkxSocketHandle Socket, int32_t Family, const std::string& Address, int32_t Port) = 0;
    virtual int32_t CloseSocket(TkxSocketHandle Socket) = 0;
    virtual int32_t Connect(TkxSocketHandle Socket, int32_t Family, const std::string& Address, int32_t Port) = 0;
    virtual std::string ResolveHost(const std::string& Host) = 0;
    virtual std::string GetHostName() = 0;
    virtual std::string ResolveAddress(const std::string& Address) = 0;
    virtual int32_t ServiceToPort(const std::string& Service) = 0;
    virtual std::unique_ptr<vcl::TStringList> PortToServiceNames(int32_t Port) = 0;
    virtual uint16_t HostToNetShort(uint16_t Value) = 0;
    virtual int32_t Listen(TkxSocketHandle Socket, int32_t Backlog) = 0;
    virtual uint16_t NetToHostShort(uint16_t Value) = 0;
    virtual uint32_t HostToNetLong(uint32_t Value) = 0;
    virtual uint32_t NetToHostLong(uint32_t Value) = 0;
    virtual int32_t Recv(TkxSocketHandle Socket, void* Buffer, int32_t Length, int32_t Flags) = 0;
    virtual int32_t RecvFrom(TkxSocketHandle Socket, void* Buffer, int32_t Length, int32_t Flags,
                             std::string& Address, int32_t& Port) = 0;
    // Lists of socket handles (items are handles); each may be null. Time-out in
    // milliseconds, -2 for no limit.
    virtual int32_t Select(vcl::TList* ReadList, vcl::TList* WriteList, vcl::TList* ExceptList, int32_t Timeout) = 0;
    virtual int32_t Send(TkxSocketHandle Socket, const void* Buffer, int32_t Length, int32_t Flags) = 0;
    virtual int32_t SendTo(TkxSocketHandle Socket, const void* Buffer, int32_t Length, int32_t Flags,
                           const std::string& Address, int32_t Port) = 0;
    virtual int32_t SetSockOpt(TkxSocketHandle Socket, int32_t Level, int32_t OptName, const std::string& Value,
                               int32_t Length) = 0;
    virtual TkxSocketHandle CreateSocket(int32_t Family, int32_t SocketType, int32_t Protocol) = 0;
    virtual int32_t Shutdown(TkxSocketHandle Socket, int32_t How) = 0;
    virtual std::string TranslateSocketErrorMsg(int32_t ErrorCode);
    virtual int32_t GetLastSocketError() = 0;
    virtual void GetPeerName(TkxSocketHandle Socket, int32_t& Family, std::string& Address, int32_t& Port) = 0;
    virtual void GetSockName(TkxSocketHandle Socket, int32_t& Family, std::string& Address, int32_t& Port) = 0;
    virtual int32_t GetSockOpt(TkxSocketHandle Socket, int32_t Level, int32_t OptName, char* Value,
                               int32_t& Length) = 0;
    virtual int32_t Cleanup() = 0;
    virtual std::string AddressToText(const TkxIPv4Address& Address) = 0;
    virtual TkxIPv4Address TextToAddress(const std::string& Text) = 0;

    // A new instance of GStackClass; EAssertionFailed when none is set.
    static TkxStack* CreateStack();
    // False for a result other than -1; else LastError := the thread's last socket error,
    // true when it is tolerated, and the error raised otherwise.
    bool CheckForSocketError(int32_t Result, std::initializer_list<int32_t> Tolerated = {});
    [[noreturn]] void RaiseSocketError(int32_t ErrorCode);
    // The four bytes of TextToAddress as one value in network order.
    uint32_t TextToAddressValue(const std::string& Text);

    int32_t LastError() const { return FLastError; }

protected:
    int32_t FLastError = 0;
    std::unique_ptr<vcl::TStringList> FLocalAddresses;
};

class TkxSocketList : public vcl::TObject {
public:
    virtual TkxSocketHandle GetItem(int32_t Index) = 0;
    virtual void Add(TkxSocketHandle Handle) = 0;
    virtual void Remove(TkxSocketHandle Handle) = 0;
    virtual int32_t Count() = 0;
};

using TkxStackClass = TkxStack* (*)();
using TkxSocketListClass = TkxSocketList* (*)();
using TkxServeFileProc = uint32_t (*)(TkxSocketHandle Socket, const std::string& FileName);

extern TkxStack* GStack;
extern TkxStackClass GStackClass;
extern TkxSocketListClass GSocketListClass;
extern TkxServeFileProc GServeFileProc;

// A socket handle as a TList item and back.
inline void* SocketToItem(TkxSocketHandle Handle) {
    return reinterpret_cast<void*>(uintptr_t(Handle));
}
inline TkxSocketHandle ItemToSocket(void* Item) {
    return TkxSocketHandle(reinterpret_cast<uintptr_t>(Item));
}

// A socket stack that does nothing, for the layers above it: it counts its instances and
// answers a scripted last error.
#pragma once

#include "NetAcc/kxStack.h"

#include <atomic>

// Every call answers at once with a neutral value: zero, an empty text, a null pointer or its own
// argument. Nothing is remembered between calls except the static members, which outlive the
// instances, so a test that compares counts has to zero them first.
class TFakeStack : public TkxStack {
public:
    // Atomic because components on several threads may create and destroy stacks at the same time.
    static inline std::atomic<int> Created{0};
    static inline std::atomic<int> Destroyed{0};
    // Shared by all instances and not atomic, so set it before other threads read it, and put it
    // back afterwards, or the next test sees the same error.
    static inline int32_t ScriptedError = 0;

    TFakeStack() { ++Created; }
    ~TFakeStack() override { ++Destroyed; }
    // Has the shape GStackClass expects, so its address can be handed to TStackClassScope. The
    // caller owns the object; deleting it through the base pointer still counts in Destroyed, as
    // the destructor is virtual.
    static TkxStack* New() { return new TFakeStack(); }

    void PopulateLocalAddresses() override {}
    std::string GetLocalAddress() override { return {}; }
    vcl::TStrings* GetLocalAddresses() override { return nullptr; }
    TkxSocketHandle Accept(TkxSocketHandle, std::string&, int32_t&) override { return 0; }
    int32_t Bind(TkxSocketHandle, int32_t, const std::string&, int32_t) override { return 0; }
    int32_t CloseSocket(TkxSocketHandle) override { return 0; }
    int32_t Connect(TkxSocketHandle, int32_t, const std::string&, int32_t) override { return 0; }
    std::string ResolveHost(const std::string&) override { return {}; }
    std::string GetHostName() override { return {}; }
    std::string ResolveAddress(const std::string&) override { return {}; }
    int32_t ServiceToPort(const std::string&) override { return 0; }
    std::unique_ptr<vcl::TStringList> PortToServiceNames(int32_t) override { return nullptr; }
    // No byte swap in any of the four conversions: port 80 stays 80, where a little-endian
    // machine's real conversion gives 20480 (0x5000).
    uint16_t HostToNetShort(uint16_t v) override { return v; }
    int32_t Listen(TkxSocketHandle, int32_t) override { return 0; }
    uint16_t NetToHostShort(uint16_t v) override { return v; }
    uint32_t HostToNetLong(uint32_t v) override { return v; }
    uint32_t NetToHostLong(uint32_t v) override { return v; }
    // Leaves the buffer unwritten; by socket convention 0 reads as the orderly end of a stream.
    int32_t Recv(TkxSocketHandle, void*, int32_t, int32_t) override { return 0; }
    int32_t RecvFrom(TkxSocketHandle, void*, int32_t, int32_t, std::string&, int32_t&) override { return 0; }
    // Reports nothing ready without waiting out the time-out, so a loop that repeats until
    // something is ready would spin.
    int32_t Select(vcl::TList*, vcl::TList*, vcl::TList*, int32_t) override { return 0; }
    int32_t Send(TkxSocketHandle, const void*, int32_t, int32_t) override { return 0; }
    int32_t SendTo(TkxSocketHandle, const void*, int32_t, int32_t, const std::string&, int32_t) override {
        return 0;
    }
    int32_t SetSockOpt(TkxSocketHandle, int32_t, int32_t, const std::string&, int32_t) override { return 0; }
    TkxSocketHandle CreateSocket(int32_t, int32_t, int32_t) override { return 0; }
    int32_t Shutdown(TkxSocketHandle, int32_t) override { return 0; }
    int32_t GetLastSocketError() override { return ScriptedError; }
    void GetPeerName(TkxSocketHandle, int32_t&, std::string&, int32_t&) override {}
    void GetSockName(TkxSocketHandle, int32_t&, std::string&, int32_t&) override {}
    int32_t GetSockOpt(TkxSocketHandle, int32_t, int32_t, char*, int32_t&) override { return 0; }
    int32_t Cleanup() override { return 0; }
    std::string AddressToText(const TkxIPv4Address&) override { return {}; }
    TkxIPv4Address TextToAddress(const std::string&) override { return {}; }
};

// Points GStackClass at a class for the scope of a test.
class TStackClassScope {
public:
    // The old class is saved before the new one is set. Scopes can therefore nest, as long as they
    // end in reverse order: an inner one gives back the outer one's class.
    explicit TStackClassScope(TkxStackClass StackClass) : FSaved(GStackClass) { GStackClass = StackClass; }
    ~TStackClassScope() { GStackClass = FSaved; }
    TStackClassScope(const TStackClassScope&) = delete;
    TStackClassScope& operator=(const TStackClassScope&) = delete;

private:
    TkxStackClass FSaved;
};

// The byte layer of a TCP connection: the receive buffer, the connection on the process-wide
// socket stack (connect, reading with a time-out, disconnect detection, sending directly,
// through an SSL session or a write cache, close) and the stream over a connection.
#pragma once

#include "NetAcc/kxBase.h"
#include "NetAcc/kxRfcReply.h"
#include "NetAcc/kxSSL.h"
#include "NetAcc/kxStack.h"
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TkxSimpleBuffer;
using TkxBytesRemovedEvent = std::function<void(TkxSimpleBuffer* Buffer, int32_t ByteCount)>;

// A memory stream whose bytes are taken from the front.
class TkxSimpleBuffer : public vcl::TMemoryStream {
public:
    explicit TkxSimpleBuffer(TkxBytesRemovedEvent AOnBytesRemoved = nullptr);

    virtual uint8_t* Memory();
    // The first Count bytes as text, removed; EkxNotEnoughDataInBuffer (nothing changed)
    // when fewer are buffered.
    virtual std::string Extract(int32_t ByteCount);
    virtual void Remove(int32_t ByteCount);

    TkxBytesRemovedEvent OnBytesRemoved;
};

// An observer of a connection's traffic. InterceptSend may change the block it is given.
class TkxConnectionIntercept : public vcl::TObject {
public:
    virtual void InterceptLine(const std::string& Line) { (void)Line; }
    virtual void InterceptSend(vcl::TStream* Block) { (void)Block; }
    virtual void InterceptReply(const std::string& Line) { (void)Line; }
};

// How a connection moves bytes over its socket: the stack's send and receive. A test may
// wrap the real socket to give partial sends or errors.
class TkxSocketBinding : public vcl::TObject {
public:
    // The bytes sent, or -1 with the stack's last error set.
    virtual int32_t Send(TkxSocketHandle Socket, const void* Data, int32_t Count);
    // The bytes received, 0 when the peer has closed, or -1.
    virtual int32_t Recv(TkxSocketHandle Socket, void* Data, int32_t Count);
};

class TkxTCPConnection : public TkxNetAccComponent {
public:
    explicit TkxTCPConnection(vcl::TComponent* AOwner);
    ~TkxTCPConnection() override;

    // Resolves the host, connects, and raises the socket error of a failed connect (10061
    // for a refused one).
    void Connect(const std::string& Host, int32_t Port);
    // Takes over a socket that is already connected (an accepted one).
    void Attach(TkxSocketHandle Socket);
    // Closes the socket after a shutdown; the input buffer is kept.
    void Disconnect();

    // Raises when the peer has gone: always once ClosedByPeer is set, unless IgnoreBuffer
    // is off and unread input is left.
    virtual void CheckDisconnect(bool RaiseExceptionIfDisconnected = true, bool IgnoreBuffer = false);
    virtual bool IsConnected() const;
    // Waits up to Timeout milliseconds (-1: no limit) for bytes and appends them to
    // InputBuffer; false when none came in time (raising EkxSocketError 10060 when asked).
    virtual bool FillInputBuffer(bool RaiseExceptionOnTimeout = true, int32_t Timeout = -1, bool UseBuffer = true);
    // A line up to Terminator (an LF line end drops a CR before it); at most Maximum bytes
    // when Maximum > 0.
    virtual std::string ReadLineFromSocket(const std::string& Terminator = "\n", int32_t Timeout = -1,
                                           int32_t Maximum = -1);
    virtual void DropConnection();

    vcl::TObject* GetIntercept(int32_t Direction) const;
    void ReadExact(void* Destination, int32_t Count);
    std::string ReadLineLogged(const std::string& Terminator, int32_t Timeout, int32_t Maximum);
    void SendBuffer(const void* Data, int32_t Count, TkxConnectionIntercept* Intercept, bool SendNow);
    void FlushWriteCache(int32_t Count = -1);
    void ClearWriteCache();

    TkxSocketHandle Socket() const { return FSocket; }

    bool ClosedByPeer = false;
    TkxSimpleBuffer InputBuffer;
    TkxConnectionIntercept* Intercept0 = nullptr;
    TkxConnectionIntercept* Intercept1 = nullptr;
    std::unique_ptr<TkxSocketBinding> Binding;
    std::unique_ptr<TkxSimpleBuffer> WriteCache;
    int32_t WriteCacheThreshold = 0;
    TkxSSLSession* SSLSession = nullptr;
    TkxRfcReply Reply;

private:
    TkxSocketHandle FSocket;
};

// A stream over a connection: reads wait for exact counts, writes send; it cannot seek and
// has no size. It never owns its connection.
class TkxTCPStream : public vcl::TStream {
public:
    explicit TkxTCPStream(TkxTCPConnection* AConnection) : Connection(AConnection) {}
    ~TkxTCPStream() override;

    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, vcl::TSeekOrigin Origin) override;

    TkxTCPConnection* Connection;
};

/*
 * Carries the bytes of one TCP connection between its user and the process-wide GStack.
 * FillInputBuffer appends incoming bytes to InputBuffer, and the line and exact-count readers take
 * them from its front, refilling until they have enough. Outgoing bytes pass through SendBuffer,
 * which either parks them in WriteCache or sends them through the SSL session or the Binding.
 * FSocket says whether a socket is held, while ClosedByPeer records that the other side is gone;
 * CheckDisconnect turns that record into a dropped socket and an exception. Connect or Attach must
 * come first, and both reset this state.
 */
#include "NetAcc/kxTCPConnection.h"

#include "Runtime/kxException.h"

#include "NetAcc/kxAntiFreeze.h"
#include "platform/win/Winsock.h"

#include <cassert>
#include <cstring>

namespace {

constinit const vcl::TResStringRec SNotEnoughDataInBuffer{"Nicht genügend Daten im Puffer."};
constinit const vcl::TResStringRec SNotConnected{"Nicht verbunden"};
constinit const vcl::TResStringRec SClosedGracefully{"Verbindung aufgehoben."};

constexpr int32_t kReceiveChunk = 32768;

} // namespace

TkxSimpleBuffer::TkxSimpleBuffer(TkxBytesRemovedEvent AOnBytesRemoved) : OnBytesRemoved(std::move(AOnBytesRemoved)) {}

uint8_t* TkxSimpleBuffer::Memory() {
    return vcl::TMemoryStream::Memory();
}

std::string TkxSimpleBuffer::Extract(int32_t ByteCount) {
    assert(ByteCount >= 0);
    if (ByteCount > Size())
        throw EkxNotEnoughDataInBuffer(vcl::LoadResString(SNotEnoughDataInBuffer));
    std::string text(reinterpret_cast<const char*>(Memory()), size_t(ByteCount));
    Remove(ByteCount);
    return text;
}

// The unread rest moves to the front, so valid data starts at offset 0: removing 4 of 10 bytes
// moves 6 and leaves size 6. OnBytesRemoved runs last and sees the shortened buffer.
void TkxSimpleBuffer::Remove(int32_t ByteCount) {
    assert(ByteCount >= 0);
    int64_t size = Size();
    if (ByteCount > size)
        throw EkxNotEnoughDataInBuffer(vcl::LoadResString(SNotEnoughDataInBuffer));
    if (ByteCount == size) {
        Clear();
    } else {
        std::memmove(Memory(), Memory() + ByteCount, size_t(size - ByteCount));
        SetSize(size - ByteCount);
        // The position is only clamped, not moved back by ByteCount, so code that appends must
        // seek to the end first.
        if (Position() > Size())
            SetPosition(Size());
    }
    if (OnBytesRemoved)
        OnBytesRemoved(this, ByteCount);
}

int32_t TkxSocketBinding::Send(TkxSocketHandle Socket, const void* Data, int32_t Count) {
    return GStack->Send(Socket, Data, Count, 0);
}

int32_t TkxSocketBinding::Recv(TkxSocketHandle Socket, void* Data, int32_t Count) {
    return GStack->Recv(Socket, Data, Count, 0);
}

TkxTCPConnection::TkxTCPConnection(vcl::TComponent* AOwner)
    : TkxNetAccComponent(AOwner), Binding(std::make_unique<TkxSocketBinding>()), FSocket(win::INVALID_SOCKET) {}

TkxTCPConnection::~TkxTCPConnection() {
    DropConnection();
}

// FSocket is set only after the stack has connected, so a failure leaves the object unconnected.
// The name is resolved before the socket exists, so a failed lookup has no handle to release.
void TkxTCPConnection::Connect(const std::string& Host, int32_t Port) {
    DropConnection();
    ClosedByPeer = false;
    InputBuffer.Clear();
    std::string address = GStack->ResolveHost(Host);
    TkxSocketHandle socket = GStack->CreateSocket(win::WSA_AF_INET, win::WSA_SOCK_STREAM, win::WSA_IPPROTO_TCP);
    if (socket == win::INVALID_SOCKET)
        GStack->CheckForSocketError(-1);
    try {
        GStack->CheckForSocketError(GStack->Connect(socket, win::WSA_AF_INET, address, Port));
    } catch (...) {
        // DropConnection cannot release this handle, because FSocket does not hold it yet.
        GStack->CloseSocket(socket);
        throw;
    }
    FSocket = socket;
}

// From here on DropConnection closes the socket. It must not be the one already held, since that
// one is closed first.
void TkxTCPConnection::Attach(TkxSocketHandle Socket) {
    DropConnection();
    ClosedByPeer = false;
    InputBuffer.Clear();
    FSocket = Socket;
}

void TkxTCPConnection::Disconnect() {
    if (!IsConnected())
        return;
    GStack->Shutdown(FSocket, 2);
    DropConnection();
}

// Acts on the ClosedByPeer record without probing the socket. The record is left set, so a later
// call can raise again. The socket is dropped before the throw, so whoever catches the exception
// finds the connection closed.
void TkxTCPConnection::CheckDisconnect(bool RaiseExceptionIfDisconnected, bool IgnoreBuffer) {
    if (!ClosedByPeer)
        return;
    if (!IgnoreBuffer && InputBuffer.Size() > 0)
        return;
    DropConnection();
    if (RaiseExceptionIfDisconnected)
        throw EkxTCPConnectionError(vcl::LoadResString(SClosedGracefully));
}

bool TkxTCPConnection::IsConnected() const {
    return FSocket != win::INVALID_SOCKET;
}

// False means a time-out or a closed peer; ClosedByPeer tells them apart. One call makes one
// receive, so a larger message needs several.
bool TkxTCPConnection::FillInputBuffer(bool RaiseExceptionOnTimeout, int32_t Timeout, bool UseBuffer) {
    (void)UseBuffer;
    if (!IsConnected())
        throw EkxNotConnected(vcl::LoadResString(SNotConnected));
    vcl::TList readList;
    readList.Add(SocketToItem(FSocket));
    // Every negative Timeout becomes -2, since the Windows stack's Select refuses the other
    // negative values.
    int32_t ready = GStack->Select(&readList, nullptr, nullptr, Timeout < 0 ? -2 : Timeout);
    GStack->CheckForSocketError(ready);
    if (ready == 0) {
        if (RaiseExceptionOnTimeout)
            GStack->RaiseSocketError(10060);
        return false;
    }
    char chunk[kReceiveChunk];
    int32_t received = Binding->Recv(FSocket, chunk, sizeof chunk);
    if (received == 0) {
        ClosedByPeer = true;
        return false;
    }
    if (received < 0) {
        ClosedByPeer = true;
        // The code is fetched before DropConnection, because closing the socket may replace the
        // last error.
        int32_t code = GStack->GetLastSocketError();
        DropConnection();
        GStack->RaiseSocketError(code);
    }
    // Remove may leave the position short of the end, and Write works at the position.
    InputBuffer.Seek(0, vcl::soEnd);
    InputBuffer.Write(chunk, received);
    DoWork(wmRead, received);
    return true;
}

std::string TkxTCPConnection::ReadLineFromSocket(const std::string& Terminator, int32_t Timeout, int32_t Maximum) {
    const std::string terminator = Terminator.empty() ? "\n" : Terminator;
    size_t searched = 0;
    for (;;) {
        std::string_view data(reinterpret_cast<const char*>(InputBuffer.Memory()), size_t(InputBuffer.Size()));
        // Resumes just early enough to find a terminator split between two receives: with a 2-byte
        // terminator and 10 bytes already searched, it starts at offset 9.
        size_t at = data.find(terminator, searched >= terminator.size() ? searched - terminator.size() + 1 : 0);
        if (at != std::string_view::npos && (Maximum <= 0 || at <= size_t(Maximum))) {
            std::string line = InputBuffer.Extract(int32_t(at + terminator.size()));
            line.resize(at);
            if (terminator == "\n" && !line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        // With Maximum 5, "abcdefg" plus LF has its terminator at 7, so this call returns "abcde"
        // and the next one "fg".
        if (Maximum > 0 && data.size() >= size_t(Maximum))
            return InputBuffer.Extract(Maximum);
        searched = data.size();
        // A time-out raises here, so false means a closed peer. Timeout limits each wait, not the
        // whole line.
        if (!FillInputBuffer(true, Timeout)) {
            // The peer has closed: what is left is the last line.
            if (InputBuffer.Size() > 0)
                return InputBuffer.Extract(int32_t(InputBuffer.Size()));
            CheckDisconnect(true, true);
        }
    }
}

void TkxTCPConnection::DropConnection() {
    if (FSocket == win::INVALID_SOCKET)
        return;
    TkxSocketHandle socket = FSocket;
    // Cleared before the close, so a repeated call finds nothing to close twice.
    FSocket = win::INVALID_SOCKET;
    if (GStack)
        GStack->CloseSocket(socket);
}

vcl::TObject* TkxTCPConnection::GetIntercept(int32_t Direction) const {
    if (Direction == 0)
        return Intercept0;
    if (Direction == 1)
        return Intercept1;
    return nullptr;
}

// The bytes stay in InputBuffer until all Count are there, so an exception on the way consumes
// none of them.
void TkxTCPConnection::ReadExact(void* Destination, int32_t Count) {
    if (Count <= 0 || !Destination)
        return;
    while (InputBuffer.Size() < Count) {
        FillInputBuffer(true, -1, true);
        CheckDisconnect(true, true);
    }
    std::memcpy(Destination, InputBuffer.Memory(), size_t(Count));
    InputBuffer.Remove(Count);
}

// The observer gets CR LF after the line whatever ended it on the wire; the caller gets the bare
// line.
std::string TkxTCPConnection::ReadLineLogged(const std::string& Terminator, int32_t Timeout, int32_t Maximum) {
    std::string line = ReadLineFromSocket(Terminator, Timeout, Maximum);
    if (Intercept0)
        Intercept0->InterceptLine(line + "\r\n");
    return line;
}

void TkxTCPConnection::SendBuffer(const void* Data, int32_t Count, TkxConnectionIntercept* Intercept, bool SendNow) {
    if (Count <= 0 || !Data)
        return;
    CheckDisconnect(true, true);
    if (!IsConnected())
        throw EkxNotConnected(vcl::LoadResString(SNotConnected));
    if (WriteCache && !SendNow) {
        WriteCache->Seek(0, vcl::soEnd);
        WriteCache->Write(Data, Count);
        // At threshold 1000, 900 cached bytes plus 300 new ones send 1000 and keep 200. A
        // threshold of 0 or less leaves the sending to an explicit flush.
        if (WriteCacheThreshold > 0 && WriteCache->Size() >= WriteCacheThreshold)
            FlushWriteCache(WriteCacheThreshold);
        return;
    }
    TkxSimpleBuffer block;
    block.Write(Data, Count);
    if (Intercept) {
        block.SetPosition(0);
        Intercept->InterceptSend(&block);
        Count = int32_t(block.Size());
    }
    for (int32_t position = 0; position < Count;) {
        const uint8_t* rest = block.Memory() + position;
        int32_t sent = SSLSession ? SSLWriteBuffer(SSLSession, rest, Count - position)
                                  : Binding->Send(FSocket, rest, Count - position);
        TkxAntiFreezeBase::DoProcess(false, false);
        // A result of 0 counts as a closed peer too, so CheckDisconnect below raises and position
        // advances only by positive amounts. After a partial send of 4 out of 10 bytes, the loop
        // goes on with the 6 bytes at offset 4.
        ClosedByPeer = sent <= 0;
        if (sent < 0) {
            if (SSLSession)
                throw EkxSSLError(LastSSLError());
            // The code read here is the one raised, whatever closing the socket leaves.
            if (GStack->CheckForSocketError(sent, {10058, 10053, 10054})) {
                int32_t code = GStack->LastError();
                DropConnection();
                GStack->RaiseSocketError(code);
            }
        }
        CheckDisconnect(true, true);
        DoWork(wmWrite, sent);
        position += sent;
    }
}

// A Count of -1, or one above what is cached, means everything. SendNow is set for the send,
// otherwise the bytes would go back into the cache. They are removed only afterwards, so an
// exception leaves them cached.
void TkxTCPConnection::FlushWriteCache(int32_t Count) {
    if (!WriteCache || WriteCache->Size() == 0)
        return;
    if (Count != -1 && WriteCache->Size() >= Count) {
        std::string head(reinterpret_cast<const char*>(WriteCache->Memory()), size_t(Count));
        SendBuffer(head.data(), Count, nullptr, true);
        WriteCache->Remove(Count);
    } else {
        std::string all(reinterpret_cast<const char*>(WriteCache->Memory()), size_t(WriteCache->Size()));
        SendBuffer(all.data(), int32_t(all.size()), nullptr, true);
        WriteCache->Clear();
    }
}

void TkxTCPConnection::ClearWriteCache() {
    if (WriteCache)
        WriteCache->Clear();
}

TkxTCPStream::~TkxTCPStream() {
    Connection = nullptr;
}

// ReadExact raises when the connection ends early, so a shortfall shows as an exception and not as
// a smaller result.
int32_t TkxTCPStream::Read(void* Buffer, int32_t Count) {
    Connection->ReadExact(Buffer, Count);
    return Count;
}

// When the connection has a WriteCache, the bytes may still be waiting there after this returns.
int32_t TkxTCPStream::Write(const void* Buffer, int32_t Count) {
    Connection->SendBuffer(Buffer, Count, Connection->Intercept0, false);
    return Count;
}

int64_t TkxTCPStream::Seek(int64_t, vcl::TSeekOrigin) {
    return -1;
}

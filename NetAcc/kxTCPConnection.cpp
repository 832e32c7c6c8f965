#include "NetAcc/kxTCPConnection.h"

#include "Runtime/kxException.h"

#include <cassert>
#include <cstring>

namespace {
constinit const vcl::TResStringRec SNotEnoughDataInBuffer{"Nicht genügend Daten im Puffer."};
}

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
        if (Position() > Size())
            SetPosition(Size());
    }
    if (OnBytesRemoved)
        OnBytesRemoved(this, ByteCount);
}

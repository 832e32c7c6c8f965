// The byte layer of a TCP connection: the receive buffer.
#pragma once

#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>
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

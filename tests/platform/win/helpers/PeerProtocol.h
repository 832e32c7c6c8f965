// What the window tests and their peer program agree on: the messages the peer's window
// answers and the check value of a WM_COPYDATA payload.
#pragma once

#include "platform/win/Windows.h"

#include <cstdint>
#include <string>

namespace peer {

constexpr win::UINT kEcho = win::WM_USER + 1;        // answers wParam + lParam
constexpr win::UINT kEnterNested = win::WM_USER + 2; // runs a nested loop until kLeaveNested, answers 77
constexpr win::UINT kLeaveNested = win::WM_USER + 3; // ends the nested loop, answers 78
constexpr win::UINT kPosted = win::WM_USER + 4;      // posted: noted with its wParam
constexpr win::UINT kPostedLog = win::WM_USER + 5;   // answers the count of kPosted seen, -1 when out of order
constexpr win::UINT kIsNested = win::WM_USER + 6;    // answers 1 while inside the nested loop of kEnterNested
constexpr win::UINT kCallBack = win::WM_USER + 7; // sends kEcho(20, 22) to the window in wParam, answers its reply + 1
constexpr win::UINT kKeyboardIdle = 0x499;        // posted like the telephony library does: noted as kPosted

constexpr win::LRESULT kNestedReply = 77;
constexpr win::LRESULT kLeaveReply = 78;
// What the test's window answers to a correct payload from the peer's sender.
constexpr win::LRESULT kPayloadAccepted = 4711;

// FNV-1a over dwData, cbData and the bytes, kept positive.
inline win::LRESULT PayloadCheck(uint64_t dwData, const void* data, uint32_t size) {
    uint32_t h = 2166136261u;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 16777619u;
    };
    for (int i = 0; i < 8; ++i)
        mix(static_cast<unsigned char>(dwData >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        mix(static_cast<unsigned char>(size >> (8 * i)));
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < size; ++i)
        mix(bytes[i]);
    return win::LRESULT(h & 0x7FFFFFFF);
}

// Every byte value once, in order.
inline std::string EveryByte() {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[size_t(i)] = char(i);
    return bytes;
}

} // namespace peer

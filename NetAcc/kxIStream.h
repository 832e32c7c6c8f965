// Line reading on any stream: lines end at CR, LF or CR LF; a maximum length cuts long
// lines into pieces.
#pragma once

#include "platform/vcl/Classes.h"

#include <cstdint>
#include <string>

// The next line without its line end. Maximum 0 or negative: no limit. At the end of the
// stream an empty text, or EkxEndOfStream with RaiseAtEnd. A TkxTCPStream is read through
// its connection (logged when Log is set, in the registration server's profile).
std::string ReadLine(vcl::TStream* Stream, int32_t Maximum, bool RaiseAtEnd, bool Log = true);
// The length of the line at the start of Chunk (ChunkLength bytes). ChunkLength returns the
// bytes consumed with the line end; Found tells whether a line end was met.
int32_t FindLineEnd(const char* Chunk, int32_t& ChunkLength, bool& Found);
// The line at the start of Data (Available bytes in memory) by ReadLine's rules; answers
// the bytes it consumed with the line end.
int64_t ReadMemoryLine(const char* Data, int64_t Available, int32_t Maximum, std::string& Line);
// For a TkxTCPStream: direction 0 hands Text with CR LF to intercept 0's InterceptLine,
// direction 1 hands Text to intercept 1's InterceptReply (each when set).
void LogLine(vcl::TStream* Stream, int32_t Direction, const std::string& Text);
// For a TkxTCPStream: the line parsed into its connection's reply.
void ParseStreamReply(vcl::TStream* Stream, const std::string& Tag, const std::string& Line);

// libFuzzer target of the whole-message reader: any bytes read as a mail message from
// memory, with and without the "." terminator and leading dots kept or not. Reading must
// end, never leave the attachment folder and never raise but for file errors.
#include "NetAcc/kxMessage.h"
#include "NetAcc/kxNetAccUnits.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static const std::string folder = [] {
        std::string f = "/tmp/kx_fuzz_message_" + std::to_string(getpid());
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

} // namespace

// The units start from main, after every unit's own objects exist.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kxNetAccInitialization();
    std::atexit(kxNetAccFinalization);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    std::string text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    TkxMessage message(nullptr);
    message.KeepLeadingDots = Data[0] & 1;
    vcl::TStringStream source(text);
    try {
        message.LoadFromStream(&source, Folder(), (Data[0] & 2) ? "." : "");
    } catch (const vcl::EFileStreamError&) {
        // A file the system refuses (no space, no rights) is the one error a read may raise.
    }
    for (vcl::TCollection* parts : {&message.Attachments, &message.RelatedParts}) {
        for (int32_t i = 0; i < parts->Count(); ++i) {
            TkxMessagePart* part = PartItem(parts, i);
            if (part->FileName.find('/') != std::string::npos ||
                part->StoredFile.compare(0, Folder().size() + 1, Folder() + "/") != 0)
                std::abort();
        }
    }
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    return 0;
}

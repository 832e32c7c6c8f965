// Before the first test: a log folder of this process (test processes run side by side and
// name their log files by the second), and the program data made once with its questions
// answered (this program's version record asks one).
#include "tests/database/TestLog.h"

#include "Runtime/kxMsgHook.h"
#include "database/prgdataobj.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::string& folder() {
    static std::string name;
    return name;
}

class ProcessLog : public ::testing::Environment {
public:
    void SetUp() override {
        folder() = std::string(std::getenv("HOME")) + "/logs-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder());
        TDiagnosys::SetLogFolder(folder());
        SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return int32_t(1); });
        PrgData();
        SetMessageBoxHook({});
    }
    void TearDown() override {
        DGSFinalization();
        std::filesystem::remove_all(folder());
    }
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new ProcessLog);

} // namespace

std::string ProcessLogFolder() {
    return folder();
}

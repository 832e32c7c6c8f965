// The suite's folders of one test: a program folder, the personal and the shared documents
// folders and the installation settings file, all in a fresh temporary folder; the
// message boxes recorded.
#pragma once

#include "Runtime/kxMsgHook.h"
#include "Runtime/kxSysUtils.h"
#include "database/kxVZBLConnection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SuiteFolders : public ::testing::Test {
protected:
    // Only program ends in a slash; code that appends to the others has to add one.
    std::string root, program, personal, common;
    std::vector<std::string> boxes;

    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so it needs this writable string. HOME must be
        // set.
        std::string tmpl = std::string(std::getenv("HOME")) + "/suite-XXXXXX";
        root = ::mkdtemp(tmpl.data());
        program = root + "/program/";
        personal = root + "/personal";
        common = root + "/common";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(personal);
        std::filesystem::create_directories(common + "/Documents"); // made by the installer
        ::setenv("XDG_DOCUMENTS_DIR", personal.c_str(), 1);
        ::setenv("KX_COMMON_DIR", common.c_str(), 1);
        ::setenv("KX_SETTINGS_FILE", (root + "/settings.ini").c_str(), 1);
        Write(root + "/settings.ini", "[Database]\r\nDefaultAdminPassword=quorbinet\r\n");
        SetRunningProgramFolder(program);
        // The hook captures this fixture, so TearDown has to clear it before the object goes. Each
        // box is answered with 1 and only its text is kept.
        SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return 1;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        SetDataIniAsker({});
        SetRunningProgramFolder("");
        // Comes last, once the hooks and the program folder no longer refer to this test.
        std::filesystem::remove_all(root);
    }

public:
    // Makes missing parent folders and replaces an existing file. Binary mode keeps "\r\n" exactly
    // as given.
    static void Write(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // A file that can't be opened reads as an empty string, so a test can't tell it from an empty
    // file.
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
protected:
    // The workstation section of the running program.
    std::string Workstation() const {
        std::string folder = program;
        // Removes the closing slash: with the root /home/u/suite-Ab12Cd the result is the computer
        // name, a colon and /home/u/suite-Ab12Cd/program.
        folder.pop_back();
        return GetComputerNameForTests() + ":" + folder;
    }
    static std::string GetComputerNameForTests() { return GetComputerName(true); }
    // SetUp doesn't create this folder; Write does when a test puts a file there.
    std::string IniFolder() const { return personal + "/Velanti-Data/"; }
};

// Runs Python 3 (the peer of the mail tests) on a script and answers what it printed.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include <unistd.h>

// The script is written to a file of its own; Args follow it on the command line.
inline std::string RunPython(const std::string& Script, const std::string& Args = {}) {
    char path[] = "/tmp/kxpeerXXXXXX.py";
    int fd = mkstemps(path, 3);
    if (fd < 0)
        throw std::runtime_error("no script file");
    if (write(fd, Script.data(), Script.size()) != ssize_t(Script.size()))
        throw std::runtime_error("script not written");
    close(fd);
    std::string command = "/usr/bin/python3 " + std::string(path) + " " + Args;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[65536];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int status = pipe ? pclose(pipe) : -1;
    unlink(path);
    if (status != 0)
        throw std::runtime_error("python failed: " + out);
    return out;
}

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

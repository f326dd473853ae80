// The file a fuzz target writes each input to: one per process, in a private
// folder removed at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline const std::string& FuzzInputPath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        static std::string removeFolder = folder;
        static std::string removeFile = folder + "/input.pdf";
        std::atexit([] {
            unlink(removeFile.c_str());
            rmdir(removeFolder.c_str());
        });
        return folder + "/input.pdf";
    }();
    return path;
}

// Writes the input's bytes to that file; returns its path.
inline const std::string& WriteFuzzInput(const uint8_t* data, size_t size) {
    const std::string& path = FuzzInputPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

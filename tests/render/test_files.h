// Temporary folders for the tools' files, and reading back the WAV files they write.
#pragma once

#include "smf_builder.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace render_test {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/talvo-render-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(dir);
        }
        return names;
    }
    void write(const std::string& name, const Bytes& bytes) const {
        FILE* f = std::fopen(file(name).c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::string path_;
};

// The samples of a WAV file, channels interleaved, read as floats; empty when it does not open.
inline std::vector<float> readFloatWav(const std::string& path, SF_INFO& info) {
    info = SF_INFO{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> data(std::size_t(info.frames * info.channels));
    sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    return data;
}

} // namespace render_test

// Seeds that a target makes at start-up instead of committing them: LLVMFuzzerInitialize hands
// every corpus folder of the ctest replay (under scratch/) and of tools/fuzz.sh campaigns (under
// campaign/) to the target's seed maker, which writes its inputs with WriteSeed.
#ifndef ZELAC_TESTS_FUZZ_START_UP_SEEDS_H
#define ZELAC_TESTS_FUZZ_START_UP_SEEDS_H

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zelfuzz {

// Writes bytes as dir/seed-n.
inline void WriteSeed(const std::string& dir, int n, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir + "/seed-" + std::to_string(n), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Calls makeSeeds(folder) for each folder argument that lies under scratch/ or campaign/.
template <class MakeSeeds>
void SeedStartUpFolders(int argc, char** argv, MakeSeeds makeSeeds) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        struct stat st;
        if (arg.empty() || arg[0] == '-' || stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (arg.find("/scratch/") != std::string::npos || arg.find("/campaign/") != std::string::npos) {
            makeSeeds(arg);
        }
    }
}

}  // namespace zelfuzz

#endif  // ZELAC_TESTS_FUZZ_START_UP_SEEDS_H

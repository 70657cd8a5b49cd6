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

// perKind seeds for each of `kinds` operations: byte i of seed k of operation op is
// i * (mul + 2k) + op * step (mod 256), and the last byte names the operation, which the targets
// read from there. sizeOf(op) gives a seed's length.
template <class SizeOf>
void WritePatternSeeds(const std::string& dir, int kinds, int perKind, size_t mul, size_t step,
                       SizeOf sizeOf) {
    int n = 0;
    for (int op = 0; op < kinds; ++op) {
        for (int k = 0; k < perKind; ++k) {
            std::vector<uint8_t> bytes(sizeOf(op));
            for (size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = static_cast<uint8_t>(i * (mul + 2 * k) + static_cast<size_t>(op) * step);
            }
            bytes.back() = static_cast<uint8_t>(op);
            WriteSeed(dir, n++, bytes);
        }
    }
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

// Running the peer tools (sox, lame, ffmpeg, ffprobe) from tests: fork/exec with a fixed argument
// vector, no shell, in a temporary folder that is removed afterwards.
#ifndef ZELAC_TESTS_COMMON_RUN_TOOL_H
#define ZELAC_TESTS_COMMON_RUN_TOOL_H

#include <string>
#include <vector>

namespace zeltest {

// Runs argv (argv[0] looked up in PATH) with stdin from /dev/null. Returns true when it ran and
// exited with status 0; its standard output goes to *pStdout when that is given, its standard
// error to *pStderr when given (otherwise both are discarded). A tool that cannot be started
// counts as a failure, so a test needing a missing tool fails.
bool RunTool(const std::vector<std::string>& argv, std::string* pStdout = nullptr,
             std::string* pStderr = nullptr);

// A fresh folder under TMPDIR (or /tmp), removed with its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole file as bytes (empty when it cannot be read).
std::vector<unsigned char> ReadFileBytes(const std::string& path);

}  // namespace zeltest

#endif  // ZELAC_TESTS_COMMON_RUN_TOOL_H

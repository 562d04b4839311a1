// Test helpers for file lookups: a fresh temporary folder (optionally the
// working directory while it lives) and the GLSL files of the source tree.
#ifndef SURFQUERY_TESTS_SCOPED_DIR_H
#define SURFQUERY_TESTS_SCOPED_DIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sqtest
{
/// The whole file, byte for byte ("" when it cannot be opened).
inline std::string ReadFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A file of shaders/ in the source tree, as stored.
inline std::string SourceShader(const std::string& name)
{
    return ReadFileText(std::filesystem::path(SQ_SOURCE_DIR) / "shaders" / name);
}

/// A new empty folder under the temporary directory, removed at the end of
/// the scope. With bEnter it is the working directory meanwhile.
class ScopedDir
{
public:
    explicit ScopedDir(bool bEnter = false) : m_old(std::filesystem::current_path()), m_bEntered(bEnter)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sq_files_XXXXXX").string();
        m_dir = mkdtemp(&pattern[0]);
        if (bEnter)
            std::filesystem::current_path(m_dir);
    }
    ~ScopedDir()
    {
        if (m_bEntered)
            std::filesystem::current_path(m_old);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    ScopedDir(const ScopedDir&) = delete;
    ScopedDir& operator=(const ScopedDir&) = delete;
    const std::filesystem::path& Dir() const { return m_dir; }
    /// Writes text (binary) to the file name in the folder.
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_old, m_dir;
    bool m_bEntered;
};
} // namespace sqtest

#endif

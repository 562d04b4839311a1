// GLSL file lookup: the application's folder, the working directory, then
// the copy built into the library.
#include "programs/ShaderFiles.h"
#include "programs/BuiltinShaders.h"
#include "surfquery/IntManager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
enum class LOOKUP
{
    MISSING, // no file of that name here: the search goes on
    READ,
    FAILED // present but unreadable: the search ends
};

// Fills pText with exactly iSize bytes, looping because read may deliver fewer than asked for. End
// of file before iSize, as when the file shrank after its size was taken, counts as failure. A
// size of 0 succeeds without a read.
bool ReadAll(int fd, char* pText, size_t iSize)
{
    size_t iDone = 0;
    while (iDone < iSize)
    {
        const ssize_t n = read(fd, pText + iDone, iSize - iDone);
        // A signal interrupted the call before any byte arrived, so the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        iDone += static_cast<size_t>(n);
    }
    return true;
}

// Tries one path. *ppText is set only on READ, and the array then belongs to the caller. MISSING
// leaves *pError alone, since a later place may still have the file.
LOOKUP ReadFrom(const std::string& path, const char* szName, char** ppText, std::string* pError)
{
    // Non-blocking, so that a FIFO of that name cannot stall the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        // ENOTDIR means that a part of the path is no folder, so the file cannot exist there
        // either. Any other error, such as denied permission, ends the search.
        if (errno == ENOENT || errno == ENOTDIR)
            return LOOKUP::MISSING;
        if (pError != nullptr)
            *pError = std::string(szName) + ": " + path + ": " + std::strerror(errno);
        return LOOKUP::FAILED;
    }
    struct stat st;
    const char* szProblem = nullptr;
    char* pText = nullptr;
    // The order matters: the size is checked before it is used for the allocation, and the text is
    // read only into an array that exists. A file of exactly 16 MiB still passes, and the extra
    // byte holds the terminating zero.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        szProblem = "not a regular file";
    else if (static_cast<unsigned long long>(st.st_size) > sqprog::kMaxShaderFileSize)
        szProblem = "larger than the 16 MiB a GLSL file may have";
    else if ((pText = new (std::nothrow) char[static_cast<size_t>(st.st_size) + 1]) == nullptr)
        szProblem = "no memory for its text";
    else if (!ReadAll(fd, pText, static_cast<size_t>(st.st_size)))
        szProblem = "the file could not be read";
    close(fd);
    if (szProblem != nullptr)
    {
        // pText is still null when a test before the allocation failed, and delete[] accepts null.
        delete[] pText;
        if (pError != nullptr)
            *pError = std::string(szName) + ": " + path + ": " + szProblem;
        return LOOKUP::FAILED;
    }
    pText[st.st_size] = '\0';
    *ppText = pText;
    return LOOKUP::READ;
}
} // namespace

bool sqprog::IsBareShaderName(const char* szName)
{
    if (szName == nullptr || szName[0] == '\0' || szName[0] == '.')
        return false;
    size_t i = 0;
    for (; szName[i] != '\0'; ++i)
    {
        const char c = szName[i];
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '-';
        // Index 254 is the 255th character, so a name is refused once a 256th turns up at index
        // 255.
        if (!bOk || i >= 255)
            return false;
    }
    return true;
}

const char* sqprog::FindBuiltinShader(const char* szName, size_t* piSize)
{
    for (int i = 0; szName != nullptr && i < sqprog::g_iNumBuiltinShaders; ++i)
    {
        if (std::strcmp(sqprog::g_BuiltinShaders[i].szName, szName) != 0)
            continue;
        if (piSize != nullptr)
            *piSize = sqprog::g_BuiltinShaders[i].iSize;
        return reinterpret_cast<const char*>(sqprog::g_BuiltinShaders[i].pText);
    }
    return nullptr;
}

const char* sqprog::TexelAddressingText()
{
    const char* sz = FindBuiltinShader("texel.glsl", nullptr);
    return sz != nullptr ? sz : "";
}

bool sqprog::ResolveShaderFolder(const char* szFolder, std::string* pResolved)
{
    if (szFolder == nullptr || szFolder[0] == '\0' || std::strlen(szFolder) >= PATH_MAX)
        return false;
    char szReal[PATH_MAX];
    struct stat st;
    // realpath needs a buffer of PATH_MAX bytes. It also succeeds for plain files, hence the
    // separate folder test.
    if (realpath(szFolder, szReal) == nullptr || stat(szReal, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *pResolved = szReal;
    return true;
}

char* sqprog::ReadShaderText(const char* szName, const char* szFolder, std::string* pError)
{
    if (!sqprog::IsBareShaderName(szName))
    {
        if (pError != nullptr)
            *pError = std::string(szName ? szName : "(null)") + ": not a bare GLSL file name";
        return nullptr;
    }
    // Stays empty when the environment variable gives no usable folder, which drops the first
    // candidate path below. A non-null but empty szFolder does the same without consulting the
    // variable.
    std::string folder;
    if (szFolder != nullptr)
        folder = szFolder;
    else
        sqprog::ResolveShaderFolder(std::getenv("SURFQUERY_SHADER_DIR"), &folder);
    char* pText = nullptr;
    // With folder "/a" and name "x.glsl" this tries "/a/x.glsl", then "x.glsl" relative to the
    // working directory.
    for (const std::string& path : {folder.empty() ? std::string() : folder + "/" + szName, std::string(szName)})
    {
        if (path.empty())
            continue;
        const LOOKUP eFound = ReadFrom(path, szName, &pText, pError);
        // Serves both other results: the text after READ, and null after FAILED, where ReadFrom
        // left pText untouched and filled in the reason.
        if (eFound != LOOKUP::MISSING)
            return pText;
    }
    size_t iSize = 0;
    const char* szBuiltin = sqprog::FindBuiltinShader(szName, &iSize);
    if (szBuiltin == nullptr)
    {
        if (pError != nullptr)
            *pError = std::string(szName) + ": no such GLSL file, neither on disk nor built in";
        return nullptr;
    }
    // The built-in text is copied so that the caller can release the result with delete[] wherever
    // it came from.
    pText = new (std::nothrow) char[iSize + 1];
    if (pText == nullptr)
    {
        if (pError != nullptr)
            *pError = std::string(szName) + ": no memory for its text";
        return nullptr;
    }
    // The extra byte copies the terminating zero that follows the built-in text.
    std::memcpy(pText, szBuiltin, iSize + 1);
    return pText;
}

int CIntManager::SetShaderDirectory(const char* szFolder)
{
    if (szFolder == nullptr || szFolder[0] == '\0')
    {
        delete[] m_szShaderDir;
        m_szShaderDir = nullptr;
        return 0;
    }
    // The resolved absolute path is what gets stored, so a later change of working directory does
    // not move the shader folder.
    std::string resolved;
    if (!sqprog::ResolveShaderFolder(szFolder, &resolved))
        return Fail(-1, "SetShaderDirectory", "the path names no existing folder",
                    "pass an existing folder, relative to the working directory or absolute, or null");
    char* szCopy = new (std::nothrow) char[resolved.size() + 1];
    if (szCopy == nullptr)
        return Fail(-2, "SetShaderDirectory", "out of memory", nullptr);
    std::memcpy(szCopy, resolved.c_str(), resolved.size() + 1);
    // The old folder is released only once the new copy is complete, so either failure above
    // leaves the previous setting in force.
    delete[] m_szShaderDir;
    m_szShaderDir = szCopy;
    return 0;
}

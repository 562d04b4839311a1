// One atomic file write: exclusive temporary beside the target, fsync, rename.
#include "io/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

namespace sqio
{
namespace
{
// Opens a fresh temporary file beside szPath (exclusive creation: an existing
// file is never reused) and writes its name into szTemp (nTemp bytes).
std::FILE* OpenTemporary(const char* szPath, char* szTemp, size_t nTemp)
{
    static std::atomic<unsigned> s_uCounter{0};
    for (int iTry = 0; iTry < 100; ++iTry)
    {
        const int iLen =
            std::snprintf(szTemp, nTemp, "%s.tmp%ld.%u", szPath, static_cast<long>(getpid()), s_uCounter++);
        if (iLen < 0 || static_cast<size_t>(iLen) >= nTemp)
            return nullptr;
        std::FILE* fp = std::fopen(szTemp, "wbx");
        if (fp != nullptr || errno != EEXIST)
            return fp;
    }
    return nullptr;
}

// Writes the runs, flushes, syncs and closes fp; true when all of it worked.
bool WriteAndClose(std::FILE* fp, const BYTERUN* pRuns, int iNumRuns)
{
    bool bOk = true;
    for (int i = 0; i < iNumRuns && bOk; ++i)
        bOk = pRuns[i].nBytes == 0 || std::fwrite(pRuns[i].pData, 1, pRuns[i].nBytes, fp) == pRuns[i].nBytes;
    bOk = std::fflush(fp) == 0 && bOk;
    bOk = fsync(fileno(fp)) == 0 && bOk;
    return std::fclose(fp) == 0 && bOk;
}
} // namespace

int WriteFileAtomically(const char* szPath, const BYTERUN* pRuns, int iNumRuns)
{
    if (szPath == nullptr || iNumRuns < 0 || (iNumRuns > 0 && pRuns == nullptr))
        return WRITE_INVALID;
    for (int i = 0; i < iNumRuns; ++i)
        if (pRuns[i].pData == nullptr && pRuns[i].nBytes != 0)
            return WRITE_INVALID;
    const size_t nTemp = std::strlen(szPath) + 48;
    char* szTemp = new (std::nothrow) char[nTemp];
    if (szTemp == nullptr)
        return WRITE_NO_MEMORY;
    int iResult = WRITE_IO;
    if (std::FILE* fp = OpenTemporary(szPath, szTemp, nTemp))
    {
        if (WriteAndClose(fp, pRuns, iNumRuns) && std::rename(szTemp, szPath) == 0)
            iResult = WRITE_OK;
        else
            std::remove(szTemp);
    }
    delete[] szTemp;
    return iResult;
}
} // namespace sqio

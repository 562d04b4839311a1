// One atomic file write: the whole content goes to a fresh temporary file
// beside the target, which is renamed over the target only once every byte
// is on disk. Internal header; no OpenGL.
#ifndef SURFQUERY_ATOMICFILE_H
#define SURFQUERY_ATOMICFILE_H

#include <cstddef>

namespace sqio
{
/// One run of bytes of a file's content.
struct BYTERUN
{
    const void* pData; ///< may be null when nBytes is 0
    size_t nBytes;
};

/// Results of WriteFileAtomically.
enum
{
    WRITE_OK = 0,
    WRITE_INVALID = -1, ///< null path, or a null run of non-zero size
    WRITE_NO_MEMORY = -2,
    WRITE_IO = -3 ///< the temporary could not be created, written, synced or renamed
};

/// Makes szPath hold exactly the iNumRuns runs of pRuns, one after another.
/// The bytes go to a temporary file in szPath's folder ("<szPath>.tmp<pid>.<n>",
/// created exclusively, so no other file is ever reused), which is flushed,
/// synced to disk (fsync), closed and then renamed over szPath. Readers of
/// szPath therefore see the old content or the whole new one, never a part,
/// and a failure leaves szPath as it was and no temporary behind.
/// Returns WRITE_OK; WRITE_INVALID (nothing touched); WRITE_NO_MEMORY;
/// WRITE_IO.
int WriteFileAtomically(const char* szPath, const BYTERUN* pRuns, int iNumRuns);
} // namespace sqio

#endif

// The library's one copy of a NUL-terminated text into a new array, and the
// one append of a line to such a text. Internal header.
#ifndef SURFQUERY_TEXTCOPY_H
#define SURFQUERY_TEXTCOPY_H

#include <cstddef>
#include <cstring>
#include <new>

namespace sqtext
{
/// A new array (array new) of max(strlen(sz) + 1, iMinSize) bytes holding sz
/// and its terminator. Null when sz is null or the array cannot be
/// allocated.
inline char* NewTextCopy(const char* sz, size_t iMinSize = 0)
{
    if (sz == nullptr)
        return nullptr;
    const size_t iLength = std::strlen(sz) + 1;
    char* szCopy = new (std::nothrow) char[iLength > iMinSize ? iLength : iMinSize];
    if (szCopy != nullptr)
        std::memcpy(szCopy, sz, iLength);
    return szCopy;
}

/// Appends szLine and a newline to the text *psz (array new, may be null),
/// replacing it by a new array. Leaves *psz as it was when the new array
/// cannot be allocated.
inline void AppendLine(char** psz, const char* szLine)
{
    const size_t iOld = *psz != nullptr ? std::strlen(*psz) : 0;
    const size_t iLine = std::strlen(szLine);
    char* sz = new (std::nothrow) char[iOld + iLine + 2];
    if (sz == nullptr)
        return;
    if (iOld > 0)
        std::memcpy(sz, *psz, iOld);
    std::memcpy(sz + iOld, szLine, iLine);
    sz[iOld + iLine] = '\n';
    sz[iOld + iLine + 1] = '\0';
    delete[] * psz;
    *psz = sz;
}
} // namespace sqtext

#endif

// The library's one copy of a NUL-terminated text into a new array.
// Internal header.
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
} // namespace sqtext

#endif

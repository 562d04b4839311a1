// Placeholder substitution: replaces markers such as "[@1]" in a GLSL text
// by generated code, into a new array of the exact final size.
#include "programs/Placeholder.h"
#include "surfquery/IntObj.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

int CIntObj::SubstitutePlaceholder(int iCount, const char* szSource, const char* szMarker, const char* szReplacement,
                                   char** pszResult)
{
    // An object made outside a manager (a test's, a fuzzer's) has nowhere to
    // record why.
    auto fail = [this](const char* szCause)
    { return m_pManager != nullptr ? m_pManager->Fail(-1, "SubstitutePlaceholder", szCause, nullptr) : -1; };
    if (szSource == nullptr || szMarker == nullptr || szReplacement == nullptr || pszResult == nullptr)
        return fail("a text or the result pointer is null");
    const size_t iMarker = std::strlen(szMarker);
    const size_t iSource = std::strlen(szSource);
    const size_t iReplacement = std::strlen(szReplacement);
    // An empty marker matches nowhere: the result is a copy.
    const long long iLimit = (iMarker == 0) ? 0 : (iCount < 0 ? INT_MAX : iCount);

    long long n = 0;
    for (const char* p = szSource; n < iLimit && (p = std::strstr(p, szMarker)) != nullptr; p += iMarker)
        ++n;

    // strlen(source) - n * strlen(marker) + n * strlen(replacement) + 1,
    // refused when it does not fit a size_t.
    const size_t iKept = iSource - static_cast<size_t>(n) * iMarker;
    if (n > 0 && iReplacement > (SIZE_MAX - iKept - 1) / static_cast<size_t>(n))
        return fail("the result would not fit in memory");
    const size_t iSize = iKept + static_cast<size_t>(n) * iReplacement + 1;
    char* szNew = new (std::nothrow) char[iSize];
    if (szNew == nullptr)
        return fail("out of memory");

    char* pOut = szNew;
    const char* pIn = szSource;
    for (long long i = 0; i < n; ++i)
    {
        const char* pHit = std::strstr(pIn, szMarker);
        std::memcpy(pOut, pIn, static_cast<size_t>(pHit - pIn));
        pOut += pHit - pIn;
        std::memcpy(pOut, szReplacement, iReplacement);
        pOut += iReplacement;
        pIn = pHit + iMarker;
    }
    std::memcpy(pOut, pIn, std::strlen(pIn) + 1);
    *pszResult = szNew;
    return 0;
}

bool sqprog::ReplaceMarker(CIntObj& Obj, char*& szText, const char* szMarker, const char* szReplacement, int iCount)
{
    char* szNew = nullptr;
    if (Obj.SubstitutePlaceholder(iCount, szText, szMarker, szReplacement, &szNew) != 0)
        return false;
    delete[] szText;
    szText = szNew;
    return true;
}

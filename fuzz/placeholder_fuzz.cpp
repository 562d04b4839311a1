// Fuzz target: marker substitution against a plain reference replacement.
// Input: one count byte, then source, marker and replacement separated by
// NUL bytes.
#include <surfquery/IntObj.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string Reference(int iCount, const std::string& source, const std::string& marker, const std::string& repl)
{
    std::string out;
    size_t i = 0;
    long iLeft = iCount < 0 ? 2147483647L : iCount;
    while (iLeft > 0)
    {
        const size_t j = source.find(marker, i);
        if (j == std::string::npos)
            break;
        out += source.substr(i, j - i) + repl;
        i = j + marker.size();
        --iLeft;
    }
    return out + source.substr(i);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    if (iSize < 1)
        return 0;
    const int iCount = static_cast<int8_t>(pData[0]) % 5;
    std::string parts[3];
    int k = 0;
    for (size_t i = 1; i < iSize; ++i)
    {
        if (pData[i] == 0 && k < 2)
            ++k;
        else if (pData[i] != 0)
            parts[k] += static_cast<char>(pData[i]);
    }
    // Substitution uses no state of the object; the object is never destroyed
    // because its destructor needs a GL context, which this target has not.
    static CIntObj* pObj = new CIntObj(nullptr, nullptr, nullptr);
    char* szResult = nullptr;
    const int iResult =
        pObj->SubstitutePlaceholder(iCount, parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), &szResult);
    if (parts[1].empty())
    {
        // An empty marker is refused or copies the source; never a loop.
        if (iResult == 0 && parts[0] != szResult)
            std::abort();
    }
    else if (iResult != 0 || Reference(iCount, parts[0], parts[1], parts[2]) != szResult)
        std::abort();
    delete[] szResult;
    return 0;
}

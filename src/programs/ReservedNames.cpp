// Reserved names: the identifiers of the library's own programs, and the
// scan of a deformation text for them.
#include "programs/ReservedNames.h"

#include <cctype>
#include <cstring>

namespace
{
const char* const kReserved[] = {
    "s0",
    "s1",
    "s2",
    "s3",
    "s4",
    "s5",
    "s6",
    "s7",
    "s8",
    "s9",
    "g_iVtMapSize",
    "g_iFaceMapSize",
    "g_iAdjFaceMapSize",
    "g_iAdjVtMapSize",
    "g_imgPositions",
    "g_sDeformedPositions",
    "g_sDeformedNormals",
    "g_iDeformedMapSize",
    "fVertexTexel",
    "fClip",
    "fDepthCarrier",
    "I1DTo2D",
    "fRoundIndex",
    "fTexelCell",
    "fTexelCentre",
    "fTexel",
    // The hit search of OUT_HIT's group (hitcode.glsl, hitps.glsl).
    "g_fHitVertex",
    "g_vHitCode0",
    "g_vHitCode1",
    "g_sHitFaceCorners",
    "g_sHitFaceEntries",
    "g_sHitFaceRecords",
    "fHitMix",
    "fHitPart",
    "fHitCode",
    "fHitFit",
    "fHitFace",
};

// The reserved name equal to the iLength characters at p, or null.
const char* Reserved(const char* p, size_t iLength)
{
    for (const char* sz : kReserved)
        if (std::strlen(sz) == iLength && std::strncmp(sz, p, iLength) == 0)
            return sz;
    return nullptr;
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}
} // namespace

namespace sqdeform
{
bool IsReservedName(const char* szName)
{
    return szName != nullptr && Reserved(szName, std::strlen(szName)) != nullptr;
}

const char* FindReservedName(const char* szText)
{
    const char* p = szText;
    while (p != nullptr && *p != '\0')
    {
        if (p[0] == '/' && p[1] == '/')
            p += std::strcspn(p, "\n");
        else if (p[0] == '/' && p[1] == '*')
        {
            const char* pEnd = std::strstr(p + 2, "*/");
            p = pEnd != nullptr ? pEnd + 2 : p + std::strlen(p);
        }
        else if (IsIdentifierChar(*p))
        {
            // An identifier, or a number (which starts with a digit and is
            // skipped whole, with its suffix and exponent letters).
            const char* pStart = p;
            while (IsIdentifierChar(*p))
                ++p;
            if (std::isdigit(static_cast<unsigned char>(*pStart)) == 0)
                if (const char* sz = Reserved(pStart, static_cast<size_t>(p - pStart)))
                    return sz;
        }
        else
            ++p;
    }
    return nullptr;
}
} // namespace sqdeform

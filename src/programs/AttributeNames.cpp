// Attribute name tables: structure member and GLSL built-in of each
// attribute id, and the lookup of the attribute bound to a binding slot.
#include "programs/AttributeNames.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstring>

namespace
{
// One table row; the strings are literals, so pointers to them stay valid for the whole run.
struct NAMES
{
    const char* szSemantic;
    const char* szMember;
    const char* szBuiltin;
};

// Indexed by attribute id; id 0 (the position) has no row in the tables.
const NAMES kNames[ATTR_NUM_IDS] = {
    {nullptr, nullptr, nullptr},
    {"NORMAL", "vNormal", "gl_Normal"},
    {"COLOR0", "vColor0", "gl_Color"},
    {"COLOR1", "vColor1", "gl_SecondaryColor"},
    {"TEXCOORD0", "vTex0", "gl_MultiTexCoord0"},
    {"TEXCOORD1", "vTex1", "gl_MultiTexCoord1"},
    {"TEXCOORD2", "vTex2", "gl_MultiTexCoord2"},
    {"TEXCOORD3", "vTex3", "gl_MultiTexCoord3"},
    {"TEXCOORD4", "vTex4", "gl_MultiTexCoord4"},
    {"TEXCOORD5", "vTex5", "gl_MultiTexCoord5"},
    {"TEXCOORD6", "vTex6", "gl_MultiTexCoord6"},
    {"TEXCOORD7", "vTex7", "gl_MultiTexCoord7"},
};

// Gives null for the position and for ids outside the table, which is why the three getters below
// leave szDest untouched for them.
const NAMES* Row(int iAttribute)
{
    return (iAttribute >= ATTR_NORMAL && iAttribute < ATTR_NUM_IDS) ? &kNames[iAttribute] : nullptr;
}

// The buffer's size is not known here: the caller must provide room for the longest name and its
// terminator, 18 bytes for gl_SecondaryColor.
void Copy(const char* szName, char* szDest)
{
    if (szDest != nullptr)
        std::strcpy(szDest, szName);
}
} // namespace

void CIntObj::GetSemanticName(int iAttribute, char* szDest)
{
    if (const NAMES* p = Row(iAttribute))
        Copy(p->szSemantic, szDest);
}

void CIntObj::GetMemberName(int iAttribute, char* szDest)
{
    if (const NAMES* p = Row(iAttribute))
        Copy(p->szMember, szDest);
}

void CIntObj::GetBuiltinName(int iAttribute, char* szDest)
{
    if (const NAMES* p = Row(iAttribute))
        Copy(p->szBuiltin, szDest);
}

// Walks the manager's binding list up to its LIST_END entry. n counts matches from 0: with two
// entries on slot 2, n = 1 gives the second. Without a manager or a list the result is false.
bool CIntObj::FindSlotAttribute(int iSlot, int* piAttribute, int n)
{
    int iFound = LIST_END;
    const INPUTBINDING* pList = m_pManager != nullptr ? m_pManager->m_pBindings : nullptr;
    for (int iMatch = 0; pList != nullptr && pList->iAttribute != LIST_END; ++pList)
    {
        if (pList->iSlot != iSlot)
            continue;
        iFound = pList->iAttribute;
        if (iMatch++ == n)
            break;
    }
    // Written on failure too, with LIST_END, so the caller's variable never keeps an old id.
    if (piAttribute != nullptr)
        *piAttribute = iFound;
    return iFound != LIST_END;
}

// The position is answered here because its table row is empty. The result points to static text
// and must not be freed.
const char* sqprog::GeneratedMemberName(int iAttribute)
{
    if (iAttribute == ATTR_POSITION)
        return "vPos";
    const NAMES* p = Row(iAttribute);
    return p != nullptr ? p->szMember : nullptr;
}

const char* sqprog::GeneratedBuiltinName(int iAttribute)
{
    if (iAttribute == ATTR_POSITION)
        return "gl_Vertex";
    const NAMES* p = Row(iAttribute);
    return p != nullptr ? p->szBuiltin : nullptr;
}

// Accepts a name only between a space and ";\n", so that one name cannot match inside another:
// "vTex1" is not found in "vec4 vTex10;\n", where a 0 follows it. After a rejected hit the search
// resumes one character on.
bool sqprog::DeclaresMember(const char* szDecl, const char* szMember)
{
    if (szDecl == nullptr || szMember == nullptr)
        return false;
    const size_t iMember = std::strlen(szMember);
    for (const char* p = std::strstr(szDecl, szMember); p != nullptr; p = std::strstr(p + 1, szMember))
        if (p > szDecl && p[-1] == ' ' && std::strncmp(p + iMember, ";\n", 2) == 0)
            return true;
    return false;
}

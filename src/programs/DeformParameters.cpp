// Deformation parameters and textures: the application's uniform values and
// 2D textures per object, their locations looked up in each program when it
// is built, and their upload and binding before each draw.
#include "programs/DeformParameters.h"
#include "gl/GLState.h"
#include "layout/LayoutPlan.h"
#include "programs/TextCopy.h"
#include "surfquery/IntObj.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace
{
// The GL type a parameter of iComponents floats takes.
GLenum ComponentType(int iComponents)
{
    switch (iComponents)
    {
    case 1:
        return GL_FLOAT;
    case 2:
        return GL_FLOAT_VEC2_ARB;
    case 3:
        return GL_FLOAT_VEC3_ARB;
    case 4:
        return GL_FLOAT_VEC4_ARB;
    case 9:
        return GL_FLOAT_MAT3_ARB;
    case 16:
        return GL_FLOAT_MAT4_ARB;
    default:
        return GL_NONE;
    }
}

const char* DeclaredTypeName(GLenum eType)
{
    switch (eType)
    {
    case GL_FLOAT:
        return "float";
    case GL_FLOAT_VEC2_ARB:
        return "vec2";
    case GL_FLOAT_VEC3_ARB:
        return "vec3";
    case GL_FLOAT_VEC4_ARB:
        return "vec4";
    case GL_FLOAT_MAT3_ARB:
        return "mat3";
    case GL_FLOAT_MAT4_ARB:
        return "mat4";
    case GL_SAMPLER_2D_ARB:
        return "sampler2D";
    default:
        return "another type";
    }
}

// One active uniform of a program: its name without a trailing "[0]", its
// type and its (active) array size.
struct ACTIVE
{
    std::string sName;
    GLenum eType;
    int iSize;
};

std::vector<ACTIVE> ActiveUniforms(GLhandleARB hProgram)
{
    GLint iCount = 0, iMaxLength = 0;
    glGetObjectParameterivARB(hProgram, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &iCount);
    glGetObjectParameterivARB(hProgram, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB, &iMaxLength);
    std::vector<ACTIVE> active;
    std::vector<char> name(static_cast<size_t>(iMaxLength > 0 ? iMaxLength : 1) + 1, '\0');
    for (GLint i = 0; i < iCount; ++i)
    {
        GLsizei iLength = 0;
        GLint iSize = 0;
        GLenum eType = GL_NONE;
        glGetActiveUniformARB(hProgram, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &iLength, &iSize,
                              &eType, name.data());
        std::string s(name.data(), static_cast<size_t>(iLength));
        if (s.size() > 3 && s.compare(s.size() - 3, 3, "[0]") == 0)
            s.resize(s.size() - 3);
        active.push_back({s, eType, iSize});
    }
    return active;
}

const ACTIVE* Find(const std::vector<ACTIVE>& active, const std::string& sName)
{
    for (const ACTIVE& a : active)
        if (a.sName == sName)
            return &a;
    return nullptr;
}

void ReportMismatch(CIntObj& Obj, const char* szWhat, const std::string& sName, const char* szSetAs, const ACTIVE& a,
                    const std::string& sProgram)
{
    const std::string line = std::string(szWhat) + " " + sName + ": set as " + szSetAs + ", declared " +
                             DeclaredTypeName(a.eType) + " in the " + sProgram + "; not set there";
    sqtext::AppendLine(&Obj.m_szBuildLog, line.c_str());
}

// Where program P reads parameter i (its slot in P's lists must exist).
// Returns true when P declares it with another type (reported in the build
// log when P has a name).
bool ResolveParameter(CIntObj& Obj, sqdeform::PROGRAMREADS& P, const std::vector<ACTIVE>& active, size_t i)
{
    const sqdeform::PARAMETER& Par = Obj.m_pDeformState->params[i];
    P.paramLocation[i] = -1;
    P.paramElements[i] = 0;
    const ACTIVE* pA = Find(active, Par.sName);
    if (pA == nullptr)
        return false;
    if (pA->eType != ComponentType(Par.iComponents))
    {
        if (!P.sProgram.empty())
            ReportMismatch(Obj, "deformation parameter", Par.sName, sqdeform::ComponentTypeName(Par.iComponents), *pA,
                           P.sProgram);
        return true;
    }
    P.paramLocation[i] = glGetUniformLocationARB(P.hProgram, Par.sName.c_str());
    P.paramElements[i] = P.paramLocation[i] >= 0 ? (Par.iCount < pA->iSize ? Par.iCount : pA->iSize) : 0;
    return false;
}

bool ResolveTexture(CIntObj& Obj, sqdeform::PROGRAMREADS& P, const std::vector<ACTIVE>& active, size_t k)
{
    const sqdeform::TEXTURE& Tex = Obj.m_pDeformState->textures[k];
    P.textureLocation[k] = -1;
    const ACTIVE* pA = Find(active, Tex.sName);
    if (pA == nullptr)
        return false;
    if (pA->eType != GL_SAMPLER_2D_ARB)
    {
        if (!P.sProgram.empty())
            ReportMismatch(Obj, "deformation texture", Tex.sName, "sampler2D", *pA, P.sProgram);
        return true;
    }
    P.textureLocation[k] = glGetUniformLocationARB(P.hProgram, Tex.sName.c_str());
    return false;
}

// Loads n elements of Par at location iLoc of the current program.
void Upload(const sqdeform::PARAMETER& Par, GLint iLoc, GLsizei n)
{
    const float* p = Par.values.data();
    switch (Par.iComponents)
    {
    case 1:
        glUniform1fvARB(iLoc, n, p);
        break;
    case 2:
        glUniform2fvARB(iLoc, n, p);
        break;
    case 3:
        glUniform3fvARB(iLoc, n, p);
        break;
    case 4:
        glUniform4fvARB(iLoc, n, p);
        break;
    case 9:
        glUniformMatrix3fvARB(iLoc, n, GL_FALSE, p);
        break;
    default:
        glUniformMatrix4fvARB(iLoc, n, GL_FALSE, p);
        break;
    }
}

bool Linked(GLhandleARB h)
{
    GLint iLinked = 0;
    if (h != 0)
        glGetObjectParameterivARB(h, GL_OBJECT_LINK_STATUS_ARB, &iLinked);
    return iLinked != 0;
}

// The object's linked programs with their names, in build order.
std::vector<std::pair<GLhandleARB, std::string>> LinkedPrograms(const CIntObj& Obj)
{
    std::vector<std::pair<GLhandleARB, std::string>> list;
    if (Linked(Obj.m_hPreDeform))
        list.emplace_back(Obj.m_hPreDeform, "pre-deformation program");
    if (Linked(Obj.m_hPreDeformStore))
        list.emplace_back(Obj.m_hPreDeformStore, "pre-deformation store program");
    for (int g = 0; g < sqlayout::kMaxGroups; ++g)
        if (Linked(Obj.m_hGroups[g]))
            list.emplace_back(Obj.m_hGroups[g], "group program " + std::to_string(g));
    if (Linked(Obj.m_hRender))
        list.emplace_back(Obj.m_hRender, "render program");
    return list;
}

// Adds slot i of every program's lists (a new parameter or texture; the
// lists have room reserved for it) and resolves it; bTexture selects the
// list. A lookup that runs out of memory leaves the slot unresolved.
void ResolveNewEntry(CIntObj& Obj, size_t i, bool bTexture)
{
    DEFORMSTATE& S = *Obj.m_pDeformState;
    for (sqdeform::PROGRAMREADS& P : S.programs)
    {
        P.paramLocation.resize(S.params.size(), -1);
        P.paramElements.resize(S.params.size(), 0);
        P.textureLocation.resize(S.textures.size(), -1);
    }
    try
    {
        for (sqdeform::PROGRAMREADS& P : S.programs)
        {
            const std::vector<ACTIVE> active = ActiveUniforms(P.hProgram);
            if (bTexture)
                ResolveTexture(Obj, P, active, i);
            else
                ResolveParameter(Obj, P, active, i);
        }
    }
    catch (const std::bad_alloc&)
    {
    }
}

} // namespace

namespace sqdeform
{
const char* ComponentTypeName(int iComponents)
{
    const GLenum eType = ComponentType(iComponents);
    return eType == GL_NONE ? nullptr : DeclaredTypeName(eType);
}

PROGRAMREADS ReadsOf(CIntObj& Obj, GLhandleARB hProgram, const std::string& sProgram, int* piMismatches)
{
    PROGRAMREADS P;
    P.hProgram = hProgram;
    P.sProgram = sProgram;
    int iMismatches = 0;
    if (Obj.m_pDeformState != nullptr)
    {
        const DEFORMSTATE& S = *Obj.m_pDeformState;
        P.paramLocation.assign(S.params.size(), -1);
        P.paramElements.assign(S.params.size(), 0);
        P.textureLocation.assign(S.textures.size(), -1);
        const std::vector<ACTIVE> active = ActiveUniforms(P.hProgram);
        for (size_t i = 0; i < S.params.size(); ++i)
            iMismatches += ResolveParameter(Obj, P, active, i) ? 1 : 0;
        for (size_t k = 0; k < S.textures.size(); ++k)
            iMismatches += ResolveTexture(Obj, P, active, k) ? 1 : 0;
    }
    if (piMismatches != nullptr)
        *piMismatches = iMismatches;
    return P;
}

void ResolvePrograms(CIntObj& Obj)
{
    if (Obj.m_pDeformState == nullptr)
        return;
    DEFORMSTATE& S = *Obj.m_pDeformState;
    S.programs.clear();
    for (const auto& program : LinkedPrograms(Obj))
        S.programs.push_back(ReadsOf(Obj, program.first, program.second, nullptr));
}

void ForgetPrograms(CIntObj& Obj)
{
    if (Obj.m_pDeformState != nullptr)
        Obj.m_pDeformState->programs.clear();
}

void ApplyParameters(const CIntObj& Obj, GLhandleARB hProgram)
{
    if (Obj.m_pDeformState == nullptr || hProgram == 0)
        return;
    for (const PROGRAMREADS& P : Obj.m_pDeformState->programs)
        if (P.hProgram == hProgram)
        {
            ApplyReads(Obj, P);
            return;
        }
}

void ApplyReads(const CIntObj& Obj, const PROGRAMREADS& P)
{
    if (Obj.m_pDeformState == nullptr)
        return;
    const DEFORMSTATE& S = *Obj.m_pDeformState;
    for (size_t i = 0; i < S.params.size(); ++i)
        if (P.paramElements[i] > 0)
            Upload(S.params[i], P.paramLocation[i], P.paramElements[i]);
    for (size_t k = 0; k < S.textures.size(); ++k)
        if (P.textureLocation[k] >= 0)
            glUniform1iARB(P.textureLocation[k], kFirstTextureUnit + static_cast<int>(k));
}

int TextureCount(const CIntObj& Obj)
{
    return Obj.m_pDeformState == nullptr ? 0 : static_cast<int>(Obj.m_pDeformState->textures.size());
}

void BindTextures(const CIntObj& Obj)
{
    const int n = TextureCount(Obj);
    if (n == 0)
        return;
    for (int k = 0; k < n; ++k)
    {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kFirstTextureUnit + k));
        glBindTexture(GL_TEXTURE_2D, Obj.m_pDeformState->textures[static_cast<size_t>(k)].uTexture);
    }
    sqgl::UseTextureSamplers(kFirstTextureUnit, n);
}
} // namespace sqdeform

namespace
{
// Makes the object's state on first use, with the programs built so far.
bool EnsureState(CIntObj& Obj)
{
    if (Obj.m_pDeformState != nullptr)
        return true;
    Obj.m_pDeformState = new (std::nothrow) DEFORMSTATE();
    if (Obj.m_pDeformState == nullptr)
        return false;
    try
    {
        sqdeform::ResolvePrograms(Obj);
    }
    catch (const std::bad_alloc&)
    {
        delete Obj.m_pDeformState;
        Obj.m_pDeformState = nullptr;
        return false;
    }
    return true;
}
} // namespace

int CIntObj::GetMaxDeformTextures()
{
    GLint iUnits = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
    const int iFree = iUnits - sqdeform::kFirstTextureUnit - 2;
    return iFree < 0 ? 0 : (iFree < sqdeform::kMaxTextures ? iFree : sqdeform::kMaxTextures);
}

int CIntObj::SetDeformParameter(const char* szName, int iComponents, int iCount, const float* pValues)
{
    static const char* const kCall = "SetDeformParameter";
    if (szName == nullptr || pValues == nullptr)
        return m_pManager->Fail(-1, kCall, "the name or the values are null", nullptr);
    if (sqdeform::ComponentTypeName(iComponents) == nullptr || iCount < 1)
        return m_pManager->Fail(-1, kCall, "the component count is not 1, 2, 3, 4, 9 or 16, or the count is below 1",
                                "pass 1 (float), 2, 3, 4 (vec2..vec4), 9 (mat3) or 16 (mat4) components and a count of "
                                "1 or more");
    if (iCount > sqdeform::kMaxElements || !EnsureState(*this))
        return m_pManager->Fail(-2, kCall, "out of memory (or more than 2^20 elements)", nullptr);
    try
    {
        std::vector<float> values(pValues, pValues + static_cast<size_t>(iComponents) * static_cast<size_t>(iCount));
        std::vector<sqdeform::PARAMETER>& params = m_pDeformState->params;
        for (size_t i = 0; i < params.size(); ++i)
        {
            if (params[i].sName != szName)
                continue;
            const bool bRetype = params[i].iComponents != iComponents || params[i].iCount != iCount;
            params[i].values.swap(values);
            params[i].iComponents = iComponents;
            params[i].iCount = iCount;
            if (bRetype)
                ResolveNewEntry(*this, i, false);
            return 0;
        }
        sqdeform::PARAMETER Par;
        Par.sName = szName;
        Par.iComponents = iComponents;
        Par.iCount = iCount;
        Par.values.swap(values);
        params.reserve(params.size() + 1);
        for (sqdeform::PROGRAMREADS& P : m_pDeformState->programs)
        {
            P.paramLocation.reserve(params.size() + 1);
            P.paramElements.reserve(params.size() + 1);
        }
        params.push_back(std::move(Par));
        ResolveNewEntry(*this, params.size() - 1, false);
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return m_pManager->Fail(-2, kCall, "out of memory", nullptr);
    }
}

int CIntObj::SetDeformTexture(const char* szSampler, GLuint uTexture)
{
    if (szSampler == nullptr)
        return m_pManager->Fail(-1, "SetDeformTexture", "the sampler name is null", nullptr);
    if (!EnsureState(*this))
        return m_pManager->Fail(-2, "SetDeformTexture", "out of memory", nullptr);
    std::vector<sqdeform::TEXTURE>& textures = m_pDeformState->textures;
    for (size_t k = 0; k < textures.size(); ++k)
    {
        if (textures[k].sName != szSampler)
            continue;
        if (uTexture != 0)
        {
            textures[k].uTexture = uTexture;
            return 0;
        }
        // Removed: the later textures move down one unit each.
        textures.erase(textures.begin() + static_cast<std::ptrdiff_t>(k));
        for (sqdeform::PROGRAMREADS& P : m_pDeformState->programs)
            P.textureLocation.erase(P.textureLocation.begin() + static_cast<std::ptrdiff_t>(k));
        return 0;
    }
    if (uTexture == 0)
        return 0;
    if (static_cast<int>(textures.size()) >= GetMaxDeformTextures())
        return m_pManager->Fail(-1, "SetDeformTexture", "every texture unit of the object's deformation is taken",
                                "remove a texture (pass 0) first; GetMaxDeformTextures says how many fit");
    try
    {
        sqdeform::TEXTURE Tex;
        Tex.sName = szSampler;
        Tex.uTexture = uTexture;
        textures.reserve(textures.size() + 1);
        for (sqdeform::PROGRAMREADS& P : m_pDeformState->programs)
            P.textureLocation.reserve(textures.size() + 1);
        textures.push_back(std::move(Tex));
    }
    catch (const std::bad_alloc&)
    {
        return m_pManager->Fail(-2, "SetDeformTexture", "out of memory", nullptr);
    }
    ResolveNewEntry(*this, textures.size() - 1, true);
    return 0;
}

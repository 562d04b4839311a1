// Deformation parameters and textures: the application's uniform values and
// 2D textures per object, their locations looked up in each program when it
// is built, and their upload and binding before each draw.
#include "programs/DeformParameters.h"
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "layout/LayoutPlan.h"
#include "maps/ObjectMaps.h"
#include "maps/Staleness.h"
#include "programs/ReservedNames.h"
#include "surfquery/IntObj.h"
#include "util/TextCopy.h"

#include <cstdio>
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

using ACTIVE = sqdeform::UNIFORM;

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
        // The library's own uniforms are never a deformation parameter.
        if (!sqdeform::IsReservedName(s.c_str()))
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

// True when program P declares texture k with another type than sampler2D
// (reported in the build log when P has a name).
bool ResolveTexture(CIntObj& Obj, const sqdeform::PROGRAMREADS& P, const std::vector<ACTIVE>& active, size_t k)
{
    const sqdeform::TEXTURE& Tex = Obj.m_pDeformState->textures[k];
    const ACTIVE* pA = Find(active, Tex.sName);
    if (pA == nullptr || pA->eType == GL_SAMPLER_2D_ARB)
        return false;
    if (!P.sProgram.empty())
        ReportMismatch(Obj, "deformation texture", Tex.sName, "sampler2D", *pA, P.sProgram);
    return true;
}

// True when szName is a texture of S or a sampler of one of S's programs.
bool IsDeformationSampler(const sqdeform::DEFORMSTATE& S, const std::string& sName)
{
    for (const sqdeform::TEXTURE& Tex : S.textures)
        if (Tex.sName == sName)
            return true;
    for (const sqdeform::PROGRAMREADS& P : S.programs)
        for (const sqdeform::SAMPLER& Smp : P.samplers)
            if (Smp.sName == sName)
                return true;
    return false;
}

// The zero texture of S, made on first need under the upload state (the
// caller's bindings and unpack state come back). Stays 0 when it cannot
// be made: a sampler without a texture then keeps the unit it had.
void EnsureZeroTexture(sqdeform::DEFORMSTATE& S)
{
    if (S.uZeroTexture != 0)
        return;
    sqgl::CStateBlock backup(sqmaps::kUploadBackup);
    sqmaps::SetUpUpload();
    const float fZero = 0.0f;
    sqmaps::DefineMap(&S.uZeroTexture, GL_RGBA32F_ARB, GL_RGBA, 4, 1, 0, {&fZero, nullptr, 1});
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
    // The variants' declarations are those of the group programs and the
    // pre-deformation program: a mismatch is reported there already.
    for (int g = 0; g < 16; ++g)
        for (GLhandleARB h :
             {Obj.m_hSinglePass[g], Obj.m_hGroupsNoClip[g], Obj.m_hSinglePassNoClip[g], Obj.m_hCorner[g]})
            if (Linked(h))
                list.emplace_back(h, std::string());
    if (Linked(Obj.m_hRender))
        list.emplace_back(Obj.m_hRender, "render program");
    return list;
}

// True once the object's programs were built from a deformation text: a
// name is then checked against their declarations at the call.
bool IsChecked(const sqdeform::DEFORMSTATE& S)
{
    return S.bPreText || S.bGroupTexts;
}

// How the object's programs declare szName against the type eType: 0 with
// that type in every program that declares it, -2 with another type in
// one, -3 in none.
int DeclarationStatus(const sqdeform::DEFORMSTATE& S, const std::string& sName, GLenum eType)
{
    int iStatus = -3;
    for (const sqdeform::PROGRAMREADS& P : S.programs)
        if (const ACTIVE* pA = Find(P.uniforms, sName))
        {
            if (pA->eType != eType)
                return -2;
            iStatus = 0;
        }
    return iStatus;
}

// Adds slot i of every program's lists (a new parameter or texture; the
// lists have room reserved for it) and resolves it; bTexture selects the
// list. A lookup that runs out of memory leaves the slot unresolved.
void ResolveNewEntry(CIntObj& Obj, size_t i, bool bTexture)
{
    sqdeform::DEFORMSTATE& S = *Obj.m_pDeformState;
    for (sqdeform::PROGRAMREADS& P : S.programs)
    {
        P.paramLocation.resize(S.params.size(), -1);
        P.paramElements.resize(S.params.size(), 0);
    }
    try
    {
        for (sqdeform::PROGRAMREADS& P : S.programs)
        {
            if (bTexture)
                ResolveTexture(Obj, P, P.uniforms, i);
            else
                ResolveParameter(Obj, P, P.uniforms, i);
        }
        if (!bTexture)
            S.params[i].iStatus = DeclarationStatus(S, S.params[i].sName, ComponentType(S.params[i].iComponents));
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

PROGRAMREADS ReadsOf(CIntObj& Obj, GLhandleARB hProgram, const std::string& sProgram, int* piMismatches,
                     bool bApplication)
{
    PROGRAMREADS P;
    P.hProgram = hProgram;
    P.sProgram = sProgram;
    int iMismatches = 0;
    if (Obj.m_pDeformState != nullptr)
    {
        DEFORMSTATE& S = *Obj.m_pDeformState;
        P.paramLocation.assign(S.params.size(), -1);
        P.paramElements.assign(S.params.size(), 0);
        P.uniforms = ActiveUniforms(P.hProgram);
        const std::vector<ACTIVE>& active = P.uniforms;
        for (size_t i = 0; i < S.params.size(); ++i)
            iMismatches += ResolveParameter(Obj, P, active, i) ? 1 : 0;
        for (size_t k = 0; k < S.textures.size(); ++k)
            iMismatches += ResolveTexture(Obj, P, active, k) ? 1 : 0;
        for (const ACTIVE& a : active)
            if (a.eType == GL_SAMPLER_2D_ARB && (!bApplication || IsDeformationSampler(S, a.sName)))
                P.samplers.push_back({a.sName, glGetUniformLocationARB(P.hProgram, a.sName.c_str())});
        if (!P.samplers.empty())
            EnsureZeroTexture(S);
    }
    if (piMismatches != nullptr)
        *piMismatches = iMismatches;
    return P;
}

void ResolvePrograms(CIntObj& Obj)
{
    if (Obj.m_pDeformState == nullptr && (Obj.m_pDeformState = new (std::nothrow) DEFORMSTATE()) == nullptr)
        return;
    DEFORMSTATE& S = *Obj.m_pDeformState;
    S.programs.clear();
    for (const auto& program : LinkedPrograms(Obj))
        S.programs.push_back(ReadsOf(Obj, program.first, program.second, nullptr));
    for (PARAMETER& Par : S.params)
        Par.iStatus = DeclarationStatus(S, Par.sName, ComponentType(Par.iComponents));
    S.bPreText = Obj.m_hPreDeform != 0;
    S.bGroupTexts = Obj.m_hGroups[0] != 0 && ((Obj.m_bPSDeform && Obj.m_szPSDeform != nullptr) ||
                                              (Obj.m_bPostVSDeform && Obj.m_szPostVSDeform != nullptr));
}

void ReleaseState(CIntObj& Obj)
{
    if (Obj.m_pDeformState != nullptr)
        sqmaps::DeleteMap(&Obj.m_pDeformState->uZeroTexture);
    delete Obj.m_pDeformState;
    Obj.m_pDeformState = nullptr;
}

void ForgetPrograms(CIntObj& Obj)
{
    if (Obj.m_pDeformState != nullptr)
        Obj.m_pDeformState->programs.clear();
}

void ForgetProgram(CIntObj& Obj, GLhandleARB hProgram)
{
    if (Obj.m_pDeformState == nullptr || hProgram == 0)
        return;
    std::vector<PROGRAMREADS>& programs = Obj.m_pDeformState->programs;
    for (size_t i = programs.size(); i-- > 0;)
        if (programs[i].hProgram == hProgram)
            programs.erase(programs.begin() + static_cast<std::ptrdiff_t>(i));
}

void ApplyParameters(const CIntObj& Obj, GLhandleARB hProgram)
{
    if (Obj.m_pDeformState == nullptr || hProgram == 0)
        return;
    const unsigned uVersion = Obj.m_pDeformState->uVersion;
    for (const PROGRAMREADS& P : Obj.m_pDeformState->programs)
        if (P.hProgram == hProgram)
        {
            if (P.uApplied != uVersion)
                ApplyReads(Obj, P);
            P.uApplied = uVersion;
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
    // Each sampler on its texture's unit; one with no texture on the zero
    // texture's, after the last texture.
    for (const SAMPLER& Smp : P.samplers)
    {
        size_t k = 0;
        while (k < S.textures.size() && S.textures[k].sName != Smp.sName)
            ++k;
        if (k < S.textures.size() || S.uZeroTexture != 0)
            glUniform1iARB(Smp.iLocation, kFirstTextureUnit + static_cast<int>(k));
    }
}

int TextureCount(const CIntObj& Obj)
{
    if (Obj.m_pDeformState == nullptr)
        return 0;
    const DEFORMSTATE& S = *Obj.m_pDeformState;
    return static_cast<int>(S.textures.size()) + (S.uZeroTexture != 0 ? 1 : 0);
}

void BindTextures(const CIntObj& Obj)
{
    const int n = TextureCount(Obj);
    if (n == 0)
        return;
    const DEFORMSTATE& S = *Obj.m_pDeformState;
    for (int k = 0; k < n; ++k)
    {
        const size_t i = static_cast<size_t>(k);
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kFirstTextureUnit + k));
        glBindTexture(GL_TEXTURE_2D, i < S.textures.size() ? S.textures[i].uTexture : S.uZeroTexture);
    }
    sqgl::UseTextureSamplers(kFirstTextureUnit, n);
}
} // namespace sqdeform

namespace
{
// Every texture target of OpenGL 4.5 with its binding query.
const GLenum kTargets[11][2] = {{GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D},
                                {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
                                {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
                                {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_BINDING_1D_ARRAY},
                                {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY},
                                {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE},
                                {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
                                {GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY},
                                {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER},
                                {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE},
                                {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY}};

// True when uTexture names a two-dimensional texture. glIsTexture is false
// for a name never bound. Where the driver has glBindTextureUnit (OpenGL
// 4.5 or GL_ARB_direct_state_access), which binds a texture to its own
// target without an error whatever that is, the texture is bound so on the
// first deformation unit and the unit's 2D binding tells; every binding of
// that unit and the active unit are given back. Elsewhere every texture
// counts as two-dimensional.
bool IsTexture2D(GLuint uTexture)
{
    if (glIsTexture(uTexture) == GL_FALSE)
        return false;
    if (!GLEW_VERSION_4_5 && !GLEW_ARB_direct_state_access)
        return true;
    GLint iActive = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &iActive);
    glActiveTexture(GL_TEXTURE0 + sqdeform::kFirstTextureUnit);
    GLint iOld[11] = {};
    for (int i = 0; i < 11; ++i)
        glGetIntegerv(kTargets[i][1], &iOld[i]);
    glBindTextureUnit(sqdeform::kFirstTextureUnit, uTexture);
    bool b2D = false;
    for (int i = 0; i < 11; ++i)
    {
        GLint iNow = 0;
        glGetIntegerv(kTargets[i][1], &iNow);
        if (kTargets[i][0] == GL_TEXTURE_2D)
            b2D = static_cast<GLuint>(iNow) == uTexture;
        if (iNow != iOld[i])
            glBindTexture(kTargets[i][0], static_cast<GLuint>(iOld[i]));
    }
    glActiveTexture(static_cast<GLenum>(iActive));
    return b2D;
}

// A value or texture changed: the stored positions are stale and every
// program takes the values again at its next draw.
void Changed(CIntObj& Obj)
{
    if (++Obj.m_pDeformState->uVersion == 0)
        Obj.m_pDeformState->uVersion = 1;
    sqmaps::MarkStale(Obj);
}

// Makes the object's state on first use, with the programs built so far.
bool EnsureState(CIntObj& Obj)
{
    if (Obj.m_pDeformState != nullptr)
        return true;
    Obj.m_pDeformState = new (std::nothrow) sqdeform::DEFORMSTATE();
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

// The sentence for a name that DeclarationStatus refused (-3: not
// declared, -2: declared with another type); returns iStatus.
int FailDeclaration(CIntObj& Obj, int iStatus, const char* szCall, const char* szName)
{
    char szCause[192];
    std::snprintf(szCause, sizeof(szCause),
                  iStatus == -3 ? "no program of the object's deformation declares \"%.100s\""
                                : "\"%.100s\" is declared with another type",
                  szName);
    return Obj.m_pManager->Fail(iStatus, szCall, szCause,
                                iStatus == -3
                                    ? "use the name of a uniform the deformation text declares and reads"
                                    : "pass the components and count (or the sampler type) it is declared with");
}
} // namespace

int CIntObj::GetMaxDeformTextures()
{
    if (!sqgl::ContextIsCurrent())
        return 0;
    GLint iUnits = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &iUnits);
    // The last two units carry the display's and the application view's
    // maps, the one before them the zero texture.
    const int iFree = iUnits - sqdeform::kFirstTextureUnit - 3;
    return iFree < 0 ? 0 : (iFree < sqdeform::kMaxTextures ? iFree : sqdeform::kMaxTextures);
}

int CIntObj::SetDeformParameter(const char* szName, int iComponents, int iCount, const float* pValues)
{
    static const char* const kCall = "SetDeformParameter";
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext(kCall);
    if (szName == nullptr || pValues == nullptr)
        return m_pManager->Fail(-1, kCall, "the name or the values are null", nullptr);
    if (sqdeform::ComponentTypeName(iComponents) == nullptr || iCount < 1)
        return m_pManager->Fail(-1, kCall, "the component count is not 1, 2, 3, 4, 9 or 16, or the count is below 1",
                                "pass 1 (float), 2, 3, 4 (vec2..vec4), 9 (mat3) or 16 (mat4) components and a count of "
                                "1 or more");
    if (iCount > sqdeform::kMaxElements || !EnsureState(*this))
        return m_pManager->Fail(-4, kCall, "out of memory (or more than 2^20 elements)", nullptr);
    try
    {
        std::vector<float> values(pValues, pValues + static_cast<size_t>(iComponents) * static_cast<size_t>(iCount));
        std::vector<sqdeform::PARAMETER>& params = m_pDeformState->params;
        for (size_t i = 0; i < params.size(); ++i)
        {
            if (params[i].sName != szName)
                continue;
            const bool bRetype = params[i].iComponents != iComponents || params[i].iCount != iCount;
            if (IsChecked(*m_pDeformState))
            {
                const int iStatus = bRetype ? DeclarationStatus(*m_pDeformState, szName, ComponentType(iComponents))
                                            : params[i].iStatus;
                if (iStatus != 0)
                    return FailDeclaration(*this, iStatus, kCall, szName);
            }
            // The same values again leave the stored positions as they are.
            if (bRetype || params[i].values != values)
                Changed(*this);
            params[i].values.swap(values);
            params[i].iComponents = iComponents;
            params[i].iCount = iCount;
            if (bRetype)
                ResolveNewEntry(*this, i, false);
            return 0;
        }
        if (IsChecked(*m_pDeformState))
            if (const int iStatus = DeclarationStatus(*m_pDeformState, szName, ComponentType(iComponents)))
                return FailDeclaration(*this, iStatus, kCall, szName);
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
        Changed(*this);
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return m_pManager->Fail(-4, kCall, "out of memory", nullptr);
    }
}

int CIntObj::SetDeformTexture(const char* szSampler, GLuint uTexture)
{
    if (!sqgl::ContextIsCurrent())
        return m_pManager->FailNoContext("SetDeformTexture");
    if (szSampler == nullptr)
        return m_pManager->Fail(-1, "SetDeformTexture", "the sampler name is null", nullptr);
    if (uTexture != 0 && !IsTexture2D(uTexture))
        return m_pManager->Fail(-2, "SetDeformTexture", "the texture is not a two-dimensional texture",
                                "pass a texture made with GL_TEXTURE_2D (or 0 to remove one)");
    if (!EnsureState(*this))
        return m_pManager->Fail(-4, "SetDeformTexture", "out of memory", nullptr);
    try
    {
        if (uTexture != 0 && IsChecked(*m_pDeformState))
            if (const int iStatus = DeclarationStatus(*m_pDeformState, szSampler, GL_SAMPLER_2D_ARB))
                return FailDeclaration(*this, iStatus, "SetDeformTexture", szSampler);
    }
    catch (const std::bad_alloc&)
    {
        return m_pManager->Fail(-4, "SetDeformTexture", "out of memory", nullptr);
    }
    std::vector<sqdeform::TEXTURE>& textures = m_pDeformState->textures;
    for (size_t k = 0; k < textures.size(); ++k)
    {
        if (textures[k].sName != szSampler)
            continue;
        if (uTexture != 0)
        {
            if (textures[k].uTexture != uTexture)
                Changed(*this);
            textures[k].uTexture = uTexture;
            return 0;
        }
        Changed(*this);
        // Removed: the later textures move down one unit each.
        textures.erase(textures.begin() + static_cast<std::ptrdiff_t>(k));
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
        textures.push_back(std::move(Tex));
    }
    catch (const std::bad_alloc&)
    {
        return m_pManager->Fail(-4, "SetDeformTexture", "out of memory", nullptr);
    }
    ResolveNewEntry(*this, textures.size() - 1, true);
    Changed(*this);
    return 0;
}

// Manager lifecycle: construction with the driver capability check, and
// destruction.
#include "surfquery/IntManager.h"
#include "layout/LayoutPlan.h"
#include "passes/EncodeStore.h"
#include "programs/HitStage.h"
#include "surfquery/IntObj.h"

#include <cstdio>
#include <cstring>

namespace
{
// The GLSL extensions the generated programs need, tested in this order.
const char* const kRequiredExtensions[] = {
    "GL_ARB_fragment_shader",
    "GL_ARB_vertex_shader",
    "GL_ARB_shader_objects",
    "GL_ARB_shading_language_100",
};

// glewInit loads the OpenGL entry points for the current context and then
// those of GLX; a context that GLX does not know (EGL, surfaceless) makes the
// second step fail with GLEW_ERROR_NO_GLX_DISPLAY after the first succeeded.
// The library needs only the OpenGL entry points, so that outcome is success
// as long as a context is current.
GLenum InitEntryPoints()
{
    const GLenum eGlew = glewInit();
    if (eGlew == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) != nullptr)
        return GLEW_OK;
    return eGlew;
}

// A core-profile or forward-compatible context lacks the fixed-function and
// ARB shader-object interfaces the library draws with: returns which of the
// two the current context is, or null for a legacy or compatibility context.
const char* ContextWithoutLegacyInterfaces()
{
    GLint iMajor = 0, iMinor = 0;
    const char* szVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (szVersion == nullptr || std::sscanf(szVersion, "%d.%d", &iMajor, &iMinor) != 2 || iMajor < 3)
        return nullptr;
    if (iMajor > 3 || iMinor >= 2)
    {
        GLint iProfile = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &iProfile);
        if ((iProfile & GL_CONTEXT_CORE_PROFILE_BIT) != 0)
            return "core profile";
    }
    // Both queries exist from the versions they are made at: no GL error.
    GLint iFlags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &iFlags);
    return (iFlags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0 ? "forward-compatible" : nullptr;
}

// Records why the manager stays not ready and prints it on stderr.
void NotReady(CIntManager& M, const char* szShortCause, const char* szCause, const char* szRemedy)
{
    M.m_szNotReadyCause = szShortCause;
    std::snprintf(M.m_szErrorText, sizeof(M.m_szErrorText), "surfquery: %s; %s", szCause, szRemedy);
    std::fprintf(stderr, "%s\n", M.m_szErrorText);
}

// Loads the entry points and tests the context and the GLSL extensions;
// false (recorded and printed) when one is missing.
bool PassesCapabilityCheck(CIntManager& M)
{
    const GLenum eGlew = InitEntryPoints();
    if (eGlew != GLEW_OK)
    {
        char szCause[160];
        std::snprintf(szCause, sizeof(szCause), "no OpenGL context is current (GLEW: %s)",
                      reinterpret_cast<const char*>(glewGetErrorString(eGlew)));
        NotReady(M, "no OpenGL context was current when it was constructed", szCause,
                 "make the window's OpenGL context current on this thread before constructing the manager");
        return false;
    }
    if (const char* szKind = ContextWithoutLegacyInterfaces())
    {
        const bool bCore = std::strcmp(szKind, "core profile") == 0;
        NotReady(M, bCore ? "its context is core profile" : "its context is forward-compatible",
                 bCore ? "needs a compatibility or legacy OpenGL context; this context is core profile"
                       : "needs a compatibility or legacy OpenGL context; this context is forward-compatible",
                 "ask the window system for a compatibility-profile or a 2.1 context (docs/query.md, Contexts)");
        return false;
    }
    for (const char* szExtension : kRequiredExtensions)
    {
        if (!glewGetExtension(szExtension))
        {
            char szCause[160];
            std::snprintf(szCause, sizeof(szCause), "Driver does not support OpenGL Shading Language (%s is missing)",
                          szExtension);
            NotReady(M, "the driver does not support OpenGL Shading Language", szCause,
                     "use a driver that offers GLSL through the ARB shader-object extensions");
            return false;
        }
    }
    return true;
}

void ReleaseText(char*& sz)
{
    delete[] sz;
    sz = nullptr;
}
} // namespace

CIntManager::CIntManager()
    : m_bReady(false), m_pBindings(nullptr), m_szVSDeformDecl(nullptr), m_szPSDeformDecl(nullptr),
      m_szDeformInput(nullptr), m_szDefOutAssign(nullptr), m_szVaryingWrite(nullptr), m_iX0(0), m_iY0(0), m_iX1(0),
      m_iY1(0), m_iMaxColorAttachments(0), m_iNumTargets(0), m_iNumGroups(0), m_fNear(0.0f), m_fFar(0.0f),
      m_bAnyOutput(false), m_iNumDerivedMaps(0), m_uFramebuffer(0), m_hFaceTBN(0), m_iFaceTBNVtMapSize(0),
      m_hVertexTBN(0), m_iVertexTBNAdjFaceMapSize(0), m_iVertexTBNFaceMapSize(0), m_hFaceN(0), m_iFaceNVtMapSize(0),
      m_hVertexN(0), m_iVertexNAdjFaceMapSize(0), m_iVertexNVtMapSize(0), m_hTensor2(0), m_iTensor2AdjVtMapSize(0),
      m_iTensor2VtMapSize(0), m_hTensor3(0), m_iTensor3AdjVtMapSize(0), m_iTensor3VtMapSize(0), m_uDepthBuffer(0),
      m_iDrawX(0), m_iDrawY(0), m_szGeometryLog(nullptr), m_pResultFence(nullptr), m_szShaderDir(nullptr)
{
    std::memset(m_Groups, 0, sizeof(m_Groups));
    std::memset(m_Layout, 0, sizeof(m_Layout));
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        m_Layout[k].iKind = k;
        m_bOutputs[k] = false;
    }
    for (int i = 0; i < sqlayout::kMaxTargets; ++i)
    {
        m_eDrawBuffers[i] = GL_COLOR_ATTACHMENT0_EXT + i;
        m_uTargets[i] = 0;
        m_uDrawTargets[i] = 0;
        m_uResultBuffers[i] = 0;
    }
    // Identity until the first region or plane change builds the real one.
    for (int i = 0; i < 16; ++i)
        m_fPickProjection[i] = (i % 5 == 0) ? 1.0f : 0.0f;

    m_szErrorText[0] = '\0';
    if (!PassesCapabilityCheck(*this))
        return;
    // The capability check passed: CreateTargets' readiness guard must let
    // this first call through.
    m_bReady = true;
    if (CreateTargets() != 0)
    {
        m_bReady = false;
        NotReady(*this, "its output framebuffer could not be made",
                 "the output framebuffer could not be made (framebuffer objects or RGBA32F textures are missing)",
                 "use a driver with framebuffer objects and 32-bit float textures");
        return;
    }
    m_bVertexStores = sqpass::DriverStoresFromVertexStage();
    m_bHitShaders = sqhit::DriverRunsHitSearch();
}

CIntManager::~CIntManager()
{
    if (m_bReady)
    {
        while (!m_Objects.empty())
        {
            if (DestroyObject(m_Objects.front()) != 0)
            {
                // Never loop forever on an object that refuses to go.
                delete m_Objects.front();
                m_Objects.pop_front();
            }
        }
        DeleteTargets();
        m_iNumTargets = 0;
        DeleteGeometryPrograms();
    }
    delete[] m_pBindings;
    m_pBindings = nullptr;
    ReleaseText(m_szVSDeformDecl);
    ReleaseText(m_szPSDeformDecl);
    ReleaseText(m_szDeformInput);
    ReleaseText(m_szDefOutAssign);
    ReleaseText(m_szVaryingWrite);
    ReleaseText(m_szGeometryLog);
    ReleaseText(m_szShaderDir);
}

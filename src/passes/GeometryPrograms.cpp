// Geometry programs: loading and deleting the six fragment programs of the
// derived-attribute sub-passes. Each is compiled from the shared helpers
// (geomcommon.glsl, which carries the "#version" line) followed by its own
// file; a "#line" directive between them makes compiler messages count the
// program file's lines.
#include "programs/ProgramBuild.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// One geometry program: its file, where its handle and uniform locations go.
const char kCommonFile[] = "geomcommon.glsl";
// Under GLSL 1.20 the line after "#line 0" is line 1.
const char kLineReset[] = "\n#line 0\n";

struct GEOMPROGRAM
{
    const char* szFile;
    GLhandleARB* phProgram;
    const char* pszUniforms[2];
    int* piLocations[2];
};

void StoreLog(char** pszLog, const std::string& sText)
{
    char* szNew = new (std::nothrow) char[sText.size() + 1];
    if (szNew == nullptr)
        return;
    std::memcpy(szNew, sText.c_str(), sText.size() + 1);
    delete[] * pszLog;
    *pszLog = szNew;
}

// Builds one program from the text in szBuffer. The handle and locations go
// to their fields only when the build succeeds; a program the build replaces
// is deleted.
bool BuildGeometryProgram(const GEOMPROGRAM& prog, const char* szBuffer, char** pszLog)
{
    GLhandleARB hProgram = 0;
    int iLocations[2] = {-1, -1};
    if (!CompileAndLink(&hProgram, nullptr, szBuffer, prog.pszUniforms, iLocations, 2, prog.szFile, pszLog))
    {
        if (hProgram != 0)
            glDeleteObjectARB(hProgram);
        return false;
    }
    PointSamplersAtUnits(hProgram);
    if (*prog.phProgram != 0)
        glDeleteObjectARB(*prog.phProgram);
    *prog.phProgram = hProgram;
    *prog.piLocations[0] = iLocations[0];
    *prog.piLocations[1] = iLocations[1];
    return true;
}
} // namespace

int CIntManager::LoadGeometryPrograms()
{
    // The face programs ask for one uniform; their second slot repeats it.
    const GEOMPROGRAM programs[6] = {
        {"facetbn.glsl", &m_hFaceTBN, {"g_iVtMapSize", "g_iVtMapSize"}, {&m_iFaceTBNVtMapSize, &m_iFaceTBNVtMapSize}},
        {"vertextbn.glsl",
         &m_hVertexTBN,
         {"g_iAdjFaceMapSize", "g_iFaceMapSize"},
         {&m_iVertexTBNAdjFaceMapSize, &m_iVertexTBNFaceMapSize}},
        {"facen.glsl", &m_hFaceN, {"g_iVtMapSize", "g_iVtMapSize"}, {&m_iFaceNVtMapSize, &m_iFaceNVtMapSize}},
        {"vertexn.glsl",
         &m_hVertexN,
         {"g_iAdjFaceMapSize", "g_iVtMapSize"},
         {&m_iVertexNAdjFaceMapSize, &m_iVertexNVtMapSize}},
        {"tensor2.glsl",
         &m_hTensor2,
         {"g_iAdjVtMapSize", "g_iVtMapSize"},
         {&m_iTensor2AdjVtMapSize, &m_iTensor2VtMapSize}},
        {"tensor3.glsl",
         &m_hTensor3,
         {"g_iAdjVtMapSize", "g_iVtMapSize"},
         {&m_iTensor3AdjVtMapSize, &m_iTensor3VtMapSize}},
    };
    // Each program is the helpers, the line reset, then its own file; every
    // file is looked up as SetShaderDirectory describes.
    std::string error;
    char* szCommon = ReadShaderText(kCommonFile, m_szShaderDir, &error);
    if (szCommon == nullptr)
    {
        StoreLog(&m_szGeometryLog, error);
        return -1;
    }
    int iResult = 0;
    for (const GEOMPROGRAM& prog : programs)
    {
        char* szOwn = ReadShaderText(prog.szFile, m_szShaderDir, &error);
        if (szOwn == nullptr)
        {
            StoreLog(&m_szGeometryLog, error);
            iResult = -1;
            break;
        }
        const std::string source = std::string(szCommon) + kLineReset + szOwn;
        delete[] szOwn;
        if (!BuildGeometryProgram(prog, source.c_str(), &m_szGeometryLog))
        {
            iResult = -1;
            break;
        }
    }
    delete[] szCommon;
    if (iResult == 0)
    {
        delete[] m_szGeometryLog;
        m_szGeometryLog = nullptr;
    }
    return iResult;
}

int CIntManager::DeleteGeometryPrograms()
{
    glUseProgramObjectARB(0);
    for (GLhandleARB* ph : {&m_hFaceTBN, &m_hVertexTBN, &m_hFaceN, &m_hVertexN, &m_hTensor2, &m_hTensor3})
    {
        if (*ph != 0)
            glDeleteObjectARB(*ph);
        *ph = 0;
    }
    return 0;
}

// Geometry programs: loading and deleting the six fragment programs of the
// derived-attribute sub-passes. Each is compiled from the shared helpers
// (geomcommon.glsl, which carries the "#version" line) followed by its own
// file; a "#line" directive between them makes compiler messages count the
// program file's lines.
#include "programs/ProgramBuild.h"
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
    const char* pszUniforms[3];
    int* piLocations[3];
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
    int iLocations[3] = {-1, -1, -1};
    if (!CompileAndLink(&hProgram, nullptr, szBuffer, prog.pszUniforms, iLocations, 3, prog.szFile, pszLog))
    {
        if (hProgram != 0)
            glDeleteObjectARB(hProgram);
        return false;
    }
    PointSamplersAtUnits(hProgram);
    if (*prog.phProgram != 0)
        glDeleteObjectARB(*prog.phProgram);
    *prog.phProgram = hProgram;
    for (int k = 0; k < 3; ++k)
        *prog.piLocations[k] = iLocations[k];
    return true;
}
} // namespace

int CIntManager::LoadGeometryPrograms()
{
    // The face programs ask for one uniform; their other slots repeat it.
    const GEOMPROGRAM programs[6] = {
        {"facetbn.glsl",
         &m_hFaceTBN,
         {"g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize"},
         {&m_iFaceTBNVtMapSize, &m_iFaceTBNVtMapSize, &m_iFaceTBNVtMapSize}},
        {"vertextbn.glsl",
         &m_hVertexTBN,
         {"g_iAdjFaceMapSize", "g_iFaceMapSize", "g_iRingMapSize"},
         {&m_iVertexTBNAdjFaceMapSize, &m_iVertexTBNFaceMapSize, &m_iVertexTBNRingMapSize}},
        {"facen.glsl",
         &m_hFaceN,
         {"g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize"},
         {&m_iFaceNVtMapSize, &m_iFaceNVtMapSize, &m_iFaceNVtMapSize}},
        {"vertexn.glsl",
         &m_hVertexN,
         {"g_iAdjFaceMapSize", "g_iVtMapSize", "g_iRingMapSize"},
         {&m_iVertexNAdjFaceMapSize, &m_iVertexNVtMapSize, &m_iVertexNRingMapSize}},
        {"tensor2.glsl",
         &m_hTensor2,
         {"g_iAdjVtMapSize", "g_iVtMapSize", "g_iRingMapSize"},
         {&m_iTensor2AdjVtMapSize, &m_iTensor2VtMapSize, &m_iTensor2RingMapSize}},
        {"tensor3.glsl",
         &m_hTensor3,
         {"g_iAdjVtMapSize", "g_iVtMapSize", "g_iRingMapSize"},
         {&m_iTensor3AdjVtMapSize, &m_iTensor3VtMapSize, &m_iTensor3RingMapSize}},
    };
    // The helpers, the line reset, then room for one program file.
    char* szBuffer = new (std::nothrow) char[2 * kShaderFileBufferSize + sizeof kLineReset];
    if (szBuffer == nullptr)
        return -1;
    if (!ReadShaderFile(kCommonFile, szBuffer))
    {
        StoreLog(&m_szGeometryLog, std::string(kCommonFile) + ": cannot open the file");
        delete[] szBuffer;
        return -1;
    }
    char* szProgramText = szBuffer + std::strlen(szBuffer);
    std::memcpy(szProgramText, kLineReset, sizeof kLineReset);
    szProgramText += sizeof kLineReset - 1;
    int iResult = 0;
    for (const GEOMPROGRAM& prog : programs)
    {
        if (!ReadShaderFile(prog.szFile, szProgramText))
        {
            StoreLog(&m_szGeometryLog, std::string(prog.szFile) + ": cannot open the file");
            iResult = -1;
            break;
        }
        if (!BuildGeometryProgram(prog, szBuffer, &m_szGeometryLog))
        {
            iResult = -1;
            break;
        }
    }
    delete[] szBuffer;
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

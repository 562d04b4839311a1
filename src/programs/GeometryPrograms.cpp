// Geometry programs: loading and deleting the six fragment programs of the
// derived-attribute sub-passes. Each is compiled from the "#version" line,
// the texel addressing (texel.glsl), the shared helpers (geommaps.glsl, map
// access, and geomfit.glsl, the jet fit) and its own file (the two tensor
// programs one file, under different defines); a "#line"
// directive before the program's file makes compiler messages count its
// lines.
#include "programs/GeometryPrograms.h"
#include "gl/CurrentContext.h"
#include "gl/GLState.h"
#include "maps/Staleness.h"
#include "programs/ProgramBuild.h"
#include "programs/ProgramOwner.h"
#include "programs/ShaderFiles.h"
#include "surfquery/IntManager.h"
#include "surfquery/IntObj.h"
#include "util/ErrorText.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
const char kVersionLine[] = "#version 120\n";
// The shared helpers, in the order they are compiled.
const char* const kCommonFiles[] = {"geommaps.glsl", "geomfit.glsl"};
// Under GLSL 1.20 the line after "#line 0" is line 1.
const char kLineReset[] = "\n#line 0\n";

// One geometry program: its file, the name its build log gives it, the
// define it is compiled with ("" none), where its handle and uniform
// locations go.
struct GEOMPROGRAM
{
    const char* szFile;
    const char* szName;
    const char* szDefine;
    GLhandleARB* phProgram;
    const char* pszUniforms[5];
    int* piLocations[5];
};

// The part every program starts with: the version line, the texel
// addressing and the helpers read from szDir (as SetShaderDirectory
// describes). False, with the reason in *pError, when a helper cannot be
// read.
bool ReadCommonPart(const char* szDir, std::string* pCommon, std::string* pError)
{
    *pCommon = std::string(kVersionLine) + sqprog::TexelAddressingText();
    for (const char* szFile : kCommonFiles)
    {
        char* szText = sqprog::ReadShaderText(szFile, szDir, pError);
        if (szText == nullptr)
            return false;
        *pCommon += szText;
        delete[] szText;
    }
    return true;
}

// Builds one program from the text in szBuffer. The handle and locations go
// to their fields only when the build succeeds; a program the build replaces
// is deleted.
bool BuildGeometryProgram(const GEOMPROGRAM& prog, const char* szBuffer, char** pszLog)
{
    sqprog::CProgram program;
    int iLocations[5] = {-1, -1, -1, -1, -1};
    if (!program.Build(nullptr, szBuffer, prog.pszUniforms, iLocations, 5, prog.szName, pszLog))
        return false;
    sqprog::PointSamplersAtUnits(program.Get());
    program.Publish(*prog.phProgram);
    for (int k = 0; k < 5; ++k)
        *prog.piLocations[k] = iLocations[k];
    return true;
}
} // namespace

int CIntManager::LoadGeometryPrograms()
{
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("LoadGeometryPrograms");
    sqgl::CStateBlock backup(sqgl::kProgramBackup);
    // The face programs ask for one uniform; their other slots repeat it.
    // The vertex and tensor programs' fourth is the fit's radius, their
    // fifth the wide map's side.
    const GEOMPROGRAM programs[6] = {
        {"facetbn.glsl",
         "facetbn.glsl",
         "",
         &m_hFaceTBN,
         {"g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize"},
         {&m_iFaceTBNVtMapSize, &m_iFaceTBNVtMapSize, &m_iFaceTBNVtMapSize, &m_iFaceTBNVtMapSize,
          &m_iFaceTBNVtMapSize}},
        {"vertextbn.glsl",
         "vertextbn.glsl",
         "",
         &m_hVertexTBN,
         {"g_iAdjFaceMapSize", "g_iFaceMapSize", "g_iRingMapSize", "g_fFitScale", "g_iWideMapSize"},
         {&m_iVertexTBNAdjFaceMapSize, &m_iVertexTBNFaceMapSize, &m_iVertexTBNRingMapSize, &m_iVertexTBNFitScale,
          &m_iVertexTBNWideMapSize}},
        {"facen.glsl",
         "facen.glsl",
         "",
         &m_hFaceN,
         {"g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize", "g_iVtMapSize"},
         {&m_iFaceNVtMapSize, &m_iFaceNVtMapSize, &m_iFaceNVtMapSize, &m_iFaceNVtMapSize, &m_iFaceNVtMapSize}},
        {"vertexn.glsl",
         "vertexn.glsl",
         "",
         &m_hVertexN,
         {"g_iAdjFaceMapSize", "g_iVtMapSize", "g_iRingMapSize", "g_fFitScale", "g_iWideMapSize"},
         {&m_iVertexNAdjFaceMapSize, &m_iVertexNVtMapSize, &m_iVertexNRingMapSize, &m_iVertexNFitScale,
          &m_iVertexNWideMapSize}},
        {"tensor.glsl",
         "tensor.glsl (second-order program)",
         "",
         &m_hTensor2,
         {"g_iAdjVtMapSize", "g_iVtMapSize", "g_iRingMapSize", "g_fFitScale", "g_iWideMapSize"},
         {&m_iTensor2AdjVtMapSize, &m_iTensor2VtMapSize, &m_iTensor2RingMapSize, &m_iTensor2FitScale,
          &m_iTensor2WideMapSize}},
        {"tensor.glsl",
         "tensor.glsl (third-order program)",
         "#define SQ_TENSOR3_ONLY\n",
         &m_hTensor3,
         {"g_iAdjVtMapSize", "g_iVtMapSize", "g_iRingMapSize", "g_fFitScale", "g_iWideMapSize"},
         {&m_iTensor3AdjVtMapSize, &m_iTensor3VtMapSize, &m_iTensor3RingMapSize, &m_iTensor3FitScale,
          &m_iTensor3WideMapSize}},
    };
    // Each program is the common part, its define, the line reset, then its
    // own file (the two tensor programs share theirs).
    std::string error;
    std::string common;
    if (!ReadCommonPart(m_szShaderDir, &common, &error))
    {
        sqprog::StoreBuildLog(&m_szGeometryLog, error.c_str());
        return sqerr::FailGeometryBuild(*this, -1, "LoadGeometryPrograms");
    }
    int iResult = 0;
    for (const GEOMPROGRAM& prog : programs)
    {
        char* szOwn = sqprog::ReadShaderText(prog.szFile, m_szShaderDir, &error);
        if (szOwn == nullptr)
        {
            sqprog::StoreBuildLog(&m_szGeometryLog, error.c_str());
            iResult = -1;
            break;
        }
        const std::string source = common + prog.szDefine + kLineReset + szOwn;
        delete[] szOwn;
        if (!BuildGeometryProgram(prog, source.c_str(), &m_szGeometryLog))
        {
            iResult = -1;
            break;
        }
    }
    sqmaps::MarkAllStale(*this); // new programs, new derived maps
    if (iResult != 0)
        return sqerr::FailGeometryBuild(*this, iResult, "LoadGeometryPrograms");
    delete[] m_szGeometryLog;
    m_szGeometryLog = nullptr;
    return 0;
}

bool sqpass::GeometryProgramsLoaded(const CIntManager& man)
{
    for (GLhandleARB h :
         {man.m_hFaceTBN, man.m_hVertexTBN, man.m_hFaceN, man.m_hVertexN, man.m_hTensor2, man.m_hTensor3})
        if (h == 0)
            return false;
    return true;
}

int CIntManager::DeleteGeometryPrograms()
{
    if (!sqgl::ContextIsCurrent())
        return FailNoContext("DeleteGeometryPrograms");
    sqgl::CStateBlock backup(sqgl::kProgramBackup);
    glUseProgramObjectARB(0);
    for (GLhandleARB* ph : {&m_hFaceTBN, &m_hVertexTBN, &m_hFaceN, &m_hVertexN, &m_hTensor2, &m_hTensor3})
        sqprog::DeleteProgram(*ph);
    sqmaps::MarkAllStale(*this);
    return 0;
}

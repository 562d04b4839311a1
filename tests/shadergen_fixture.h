// Shared fixture of the shader-generation tests: a manager with chosen
// outputs and bindings, an object made directly, and readers for the sources
// and info logs of built programs.
#ifndef SURFQUERY_TESTS_SHADERGEN_FIXTURE_H
#define SURFQUERY_TESTS_SHADERGEN_FIXTURE_H

#include "gl_test.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace sqtest
{
/// The object with every field the generator reads or writes cleared.
inline CIntObj* NewObject(CIntManager* pManager)
{
    CIntObj* pObj = new CIntObj(pManager, nullptr, nullptr);
    pObj->m_pManager = pManager;
    pObj->m_bPreVSDeform = pObj->m_bPostVSDeform = pObj->m_bPSDeform = false;
    pObj->m_szPreVSDeform = pObj->m_szPSDeform = pObj->m_szPostVSDeform = nullptr;
    pObj->m_szBuildLog = nullptr;
    pObj->m_hPreDeform = pObj->m_hRender = pObj->m_hSpare = 0;
    pObj->m_iPreDeformVtMapSize = pObj->m_iRenderVtMapSize = -1;
    for (int g = 0; g < 16; ++g)
    {
        pObj->m_hGroups[g] = 0;
        pObj->m_iGroupVtMapSize[g] = -1;
    }
    return pObj;
}

/// Releases what the generator made, then the object.
inline void DeleteObject(CIntObj* pObj)
{
    pObj->ReleasePrograms();
    for (char** psz : {&pObj->m_szPreVSDeform, &pObj->m_szPSDeform, &pObj->m_szPostVSDeform, &pObj->m_szBuildLog})
    {
        delete[] * psz;
        *psz = nullptr;
    }
    delete pObj;
}

/// Source and info log of one attached shader.
struct STAGE
{
    GLenum eType;
    std::string source;
    std::string log;
};

inline std::string ObjectLog(GLhandleARB h)
{
    GLint iLength = 0;
    glGetObjectParameterivARB(h, GL_OBJECT_INFO_LOG_LENGTH_ARB, &iLength);
    std::string log(static_cast<size_t>(iLength > 0 ? iLength : 0), '\0');
    GLsizei iWritten = 0;
    if (iLength > 0)
        glGetInfoLogARB(h, iLength, &iWritten, &log[0]);
    log.resize(static_cast<size_t>(iWritten));
    return log;
}

/// The shaders attached to a program, in attachment order.
inline std::vector<STAGE> Stages(GLhandleARB hProgram)
{
    GLhandleARB hShaders[4] = {};
    GLsizei n = 0;
    glGetAttachedObjectsARB(hProgram, 4, &n, hShaders);
    std::vector<STAGE> stages;
    for (GLsizei i = 0; i < n; ++i)
    {
        STAGE S;
        GLint iType = 0, iLength = 0;
        glGetObjectParameterivARB(hShaders[i], GL_OBJECT_SUBTYPE_ARB, &iType);
        glGetObjectParameterivARB(hShaders[i], GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, &iLength);
        S.eType = static_cast<GLenum>(iType);
        S.source.assign(static_cast<size_t>(iLength > 0 ? iLength : 0), '\0');
        GLsizei iWritten = 0;
        if (iLength > 0)
            glGetShaderSourceARB(hShaders[i], iLength, &iWritten, &S.source[0]);
        S.source.resize(static_cast<size_t>(iWritten));
        S.log = ObjectLog(hShaders[i]);
        stages.push_back(S);
    }
    return stages;
}

inline std::string StageSource(GLhandleARB hProgram, GLenum eType)
{
    for (const STAGE& S : Stages(hProgram))
        if (S.eType == eType)
            return S.source;
    return std::string();
}

/// Empty when every shader of the program and its link have empty logs;
/// otherwise the logs.
inline std::string Diagnostics(GLhandleARB hProgram)
{
    std::string all;
    for (const STAGE& S : Stages(hProgram))
        all += S.log;
    return all + ObjectLog(hProgram);
}

/// Test base: a ready manager; Configure chooses outputs, attachments and
/// bindings (SetOutputs re-reads the driver's attachment count when it
/// re-creates its targets, so the count is set again afterwards).
class ShaderGenTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_pManager.reset(new CIntManager());
        ASSERT_TRUE(m_pManager->m_bReady);
        m_pObj = NewObject(m_pManager.get());
    }
    void TearDown() override
    {
        DeleteObject(m_pObj);
        m_pManager.reset();
        GLTest::TearDown();
    }
    void Configure(const std::vector<int>& kinds, int iAttachments, const std::vector<INPUTBINDING>& bindings)
    {
        std::vector<int> list = kinds;
        list.push_back(LIST_END);
        m_pManager->m_iMaxColorAttachments = iAttachments;
        ASSERT_EQ(0, m_pManager->SetOutputs(list.data()));
        m_pManager->m_iMaxColorAttachments = iAttachments;
        std::vector<INPUTBINDING> pairs = bindings;
        pairs.push_back({LIST_END, 0});
        ASSERT_EQ(0, m_pManager->SetInputBindings(pairs.data()));
    }
    std::unique_ptr<CIntManager> m_pManager;
    CIntObj* m_pObj = nullptr;
};
} // namespace sqtest

#endif

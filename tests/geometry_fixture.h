// GoogleTest fixture for the tests of the derived-geometry sub-passes: a
// manager with its geometry programs loaded.
#ifndef SURFQUERY_TESTS_GEOMETRY_FIXTURE_H
#define SURFQUERY_TESTS_GEOMETRY_FIXTURE_H

#include "gl_test.h"
#include <surfquery/IntManager.h>

class GeometryProgramsTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        m_pMgr = new CIntManager();
        ASSERT_EQ(m_pMgr->LoadGeometryPrograms(), 0) << (m_pMgr->m_szGeometryLog ? m_pMgr->m_szGeometryLog : "");
    }
    void TearDown() override
    {
        m_pMgr->DeleteGeometryPrograms();
        delete m_pMgr;
        GLTest::TearDown();
    }
    CIntManager* m_pMgr = nullptr;
};

#endif

// Program ownership: build into a local handle, publish on success, delete
// in one place.
#include "programs/ProgramOwner.h"
#include "programs/ProgramBuild.h"

namespace sqprog
{
void DeleteProgram(GLhandleARB& h)
{
    if (h == 0)
        return;
    // GL only marks a program for deletion while it is current, so it is made non-current first
    // and the delete takes effect at once.
    if (glGetHandleARB(GL_PROGRAM_OBJECT_ARB) == h)
        glUseProgramObjectARB(0);
    glDeleteObjectARB(h);
    h = 0;
}

CProgram& CProgram::operator=(CProgram&& other) noexcept
{
    // Without this test a self-move would delete the program held and leave the owner empty.
    if (this != &other)
    {
        DeleteProgram(m_h);
        m_h = other.m_h;
        other.m_h = 0;
    }
    return *this;
}

bool CProgram::Build(const char* szVertex, const char* szFragment, const char* const* pszUniforms, int* piLocations,
                     int iNumUniforms, const char* szProgramName, char** pszLog)
{
    GLhandleARB h = 0;
    if (!sqprog::CompileAndLink(&h, szVertex, szFragment, pszUniforms, piLocations, iNumUniforms, szProgramName,
                                pszLog))
    {
        // A failed build may or may not leave a handle in h; DeleteProgram accepts 0, so both
        // cases end here.
        DeleteProgram(h);
        return false;
    }
    DeleteProgram(m_h);
    m_h = h;
    return true;
}

void CProgram::Publish(GLhandleARB& hSlot)
{
    // A slot that already holds this very program keeps it; deleting it would leave a dead handle
    // there.
    if (hSlot != m_h)
        DeleteProgram(hSlot);
    hSlot = m_h;
    m_h = 0;
}
} // namespace sqprog

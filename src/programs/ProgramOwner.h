// Ownership of the library's GL programs: a program is built into a handle
// of its own and put into the slot the passes read only once it has linked,
// so that a slot holds 0 or a linked program. Internal header.
#ifndef SURFQUERY_PROGRAMOWNER_H
#define SURFQUERY_PROGRAMOWNER_H

#include <GL/glew.h>

namespace sqprog
{
/// Deletes the program in slot h, if any, and empties the slot; when it is
/// the current program, no program is current afterwards. The one place a
/// program of the library is deleted.
void DeleteProgram(GLhandleARB& h);

/// One program while it is being built: deleted with the owner unless it
/// was published into a slot.
class CProgram
{
public:
    CProgram() = default;
    ~CProgram() { DeleteProgram(m_h); }
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;
    CProgram(CProgram&& other) noexcept : m_h(other.m_h) { other.m_h = 0; }
    CProgram& operator=(CProgram&& other) noexcept;

    /// Builds with CompileAndLink (same arguments, see ProgramBuild.h) into
    /// a local handle. On success the new program replaces the one held
    /// before (deleted); on failure the new one is deleted and the one held
    /// before stays. Returns true when it linked.
    bool Build(const char* szVertex, const char* szFragment, const char* const* pszUniforms, int* piLocations,
               int iNumUniforms, const char* szProgramName, char** pszLog);
    /// The program held, or 0.
    GLhandleARB Get() const { return m_h; }
    /// Moves the program held into hSlot, deleting what the slot held; an
    /// empty owner empties the slot. The owner is empty afterwards.
    void Publish(GLhandleARB& hSlot);

private:
    GLhandleARB m_h = 0;
};
} // namespace sqprog

#endif

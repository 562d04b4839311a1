// GLSL program building and the GL error report.
#include "programs/ProgramBuild.h"
#include "surfquery/IntManager.h"
#include "util/TextCopy.h"

#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Works for shaders and programs alike, since ARB object handles share one query call. Asks for
// the length first and returns an empty string when the driver has no log.
std::string InfoLog(GLhandleARB hObject)
{
    GLint iLength = 0;
    glGetObjectParameterivARB(hObject, GL_OBJECT_INFO_LOG_LENGTH_ARB, &iLength);
    if (iLength <= 0)
        return std::string();
    std::string log(static_cast<size_t>(iLength), '\0');
    GLsizei iWritten = 0;
    glGetInfoLogARB(hObject, iLength, &iWritten, &log[0]);
    // iLength counts the terminating NUL, iWritten does not: for the log "abc" they are 4 and 3,
    // and the resize drops the spare NUL from the string.
    log.resize(static_cast<size_t>(iWritten));
    return log;
}

void StoreLog(char** pszLog, const std::string& text)
{
    sqprog::StoreBuildLog(pszLog, text.c_str());
}

// Compiles one stage; on failure deletes the shader, stores the log and
// returns 0.
GLhandleARB CompileStage(GLenum eStage, const char* szSource, const char* szProgramName, char** pszLog)
{
    GLhandleARB hShader = glCreateShaderObjectARB(eStage);
    const GLcharARB* pSource = szSource;
    // The null length array tells GL that the source is NUL-terminated.
    glShaderSourceARB(hShader, 1, &pSource, nullptr);
    glCompileShaderARB(hShader);
    GLint iStatus = 0;
    glGetObjectParameterivARB(hShader, GL_OBJECT_COMPILE_STATUS_ARB, &iStatus);
    if (iStatus != 0)
        return hShader;
    const char* szStage = eStage == GL_VERTEX_SHADER_ARB ? "vertex" : "fragment";
    // The log has to be read before the shader is deleted, because it belongs to the shader
    // object.
    StoreLog(pszLog, std::string(szProgramName ? szProgramName : "program") + ": " + szStage +
                         " shader failed to compile:\n" + InfoLog(hShader));
    glDeleteObjectARB(hShader);
    return 0;
}
} // namespace

void sqprog::StoreBuildLog(char** pszLog, const char* szText)
{
    if (pszLog == nullptr || szText == nullptr)
        return;
    // Copying before the delete keeps the old log when the allocation fails, and lets szText point
    // into the old log itself.
    char* sz = sqtext::NewTextCopy(szText);
    if (sz == nullptr)
        return;
    delete[] * pszLog;
    *pszLog = sz;
}

bool sqprog::CompileAndLink(GLhandleARB* phProgram, const char* szVertex, const char* szFragment,
                            const char* const* pszUniforms, int* piLocations, int iNumUniforms,
                            const char* szProgramName, char** pszLog)
{
    // Refused before any GL call: neither the program slot nor the log is touched.
    if (phProgram == nullptr || (szVertex == nullptr && szFragment == nullptr))
        return false;
    *phProgram = glCreateProgramObjectARB();
    const struct
    {
        GLenum eStage;
        const char* szSource;
    } stages[2] = {{GL_VERTEX_SHADER_ARB, szVertex}, {GL_FRAGMENT_SHADER_ARB, szFragment}};
    GLhandleARB hShaders[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        if (stages[i].szSource == nullptr)
            continue;
        hShaders[i] = CompileStage(stages[i].eStage, stages[i].szSource, szProgramName, pszLog);
        if (hShaders[i] != 0)
            continue;
        // CompileStage has already deleted the shader that failed, so only earlier ones remain:
        // when the fragment stage fails (i = 1), the vertex shader in slot 0 is released here.
        for (int j = 0; j < i; ++j)
            if (hShaders[j] != 0)
                glDeleteObjectARB(hShaders[j]);
        return false;
    }
    for (GLhandleARB hShader : hShaders)
    {
        if (hShader == 0)
            continue;
        glAttachObjectARB(*phProgram, hShader);
        // Deleting an attached shader only marks it; GL keeps it until the program lets go of it,
        // so the link below still works and the program's release frees both.
        glDeleteObjectARB(hShader);
    }
    glLinkProgramARB(*phProgram);
    GLint iStatus = 0;
    glGetObjectParameterivARB(*phProgram, GL_OBJECT_LINK_STATUS_ARB, &iStatus);
    if (iStatus == 0)
    {
        StoreLog(pszLog,
                 std::string(szProgramName ? szProgramName : "program") + ": link failed:\n" + InfoLog(*phProgram));
        return false;
    }
    glUseProgramObjectARB(*phProgram);
    for (int i = 0; i < iNumUniforms; ++i)
        piLocations[i] = glGetUniformLocationARB(*phProgram, pszUniforms[i]);
    glUseProgramObjectARB(0);
    return true;
}

// glUniform1iARB writes to the current program, so hProgram must be current during the loop. The
// array index is the unit: "s7" is set to 7.
void sqprog::PointSamplersAtUnits(GLhandleARB hProgram)
{
    static const char* const kSamplers[11] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10"};
    glUseProgramObjectARB(hProgram);
    for (int iUnit = 0; iUnit < 11; ++iUnit)
    {
        const GLint iLocation = glGetUniformLocationARB(hProgram, kSamplers[iUnit]);
        // The location is -1 for a sampler the program does not declare or the linker dropped.
        if (iLocation >= 0)
            glUniform1iARB(iLocation, iUnit);
    }
    glUseProgramObjectARB(0);
}

// Takes one error flag per call, and glGetError clears the flag it returns. Prints nothing when no
// error is pending.
void ReportGLError(const char* szLabel)
{
    const GLenum eError = glGetError();
    if (eError == GL_NO_ERROR)
        return;
    const char* szText = reinterpret_cast<const char*>(gluErrorString(eError));
    std::fputs("OpenGL ERROR: ", stdout);
    std::fputs(szText ? szText : "unknown error", stdout);
    std::fputs("(Label: ", stdout);
    std::fputs(szLabel ? szLabel : "", stdout);
    std::fputs(")\n.", stdout);
}

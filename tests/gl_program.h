// Plain GLSL program building for the tests' and benchmarks' own shaders.
#ifndef SURFQUERY_TESTS_GL_PROGRAM_H
#define SURFQUERY_TESTS_GL_PROGRAM_H

#include <GL/glew.h>

#include <string>

namespace sqtest
{
/// Compiles a vertex and a fragment shader and links them. szLog, when not
/// null, receives the failures (stage and info log); empty on success.
inline GLuint BuildProgram(const char* szVS, const char* szFS, std::string* szLog = nullptr)
{
    GLuint p = glCreateProgram();
    const char* src[2] = {szVS, szFS};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    std::string log;
    for (int i = 0; i < 2; ++i)
    {
        GLuint sh = glCreateShader(types[i]);
        glShaderSource(sh, 1, &src[i], nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            char info[2048] = "";
            glGetShaderInfoLog(sh, sizeof info, nullptr, info);
            log += std::string(i == 0 ? "vertex" : "fragment") + " shader: " + info;
        }
        glAttachShader(p, sh);
        glDeleteShader(sh);
    }
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok)
        log += "link failed";
    if (szLog != nullptr)
        *szLog = log;
    return p;
}
} // namespace sqtest

#endif

// Test helper: reads a square float map of an object back from the GL.
#ifndef SURFQUERY_TESTS_MAP_READBACK_H
#define SURFQUERY_TESTS_MAP_READBACK_H

#include <GL/glew.h>

#include <vector>

namespace sqtest
{
struct MAPINFO
{
    int iWidth = 0, iHeight = 0;
    GLint iInternalFormat = 0;
    std::vector<float> texels; // iWidth * iHeight * channels, row 0 first
};

/// Reads level 0 of texture uName in eFormat (GL_ALPHA, GL_RGB or GL_RGBA);
/// restores the 2D binding of the active unit and the pack state.
inline MAPINFO ReadMap(GLuint uName, GLenum eFormat)
{
    const int iChannels = eFormat == GL_ALPHA ? 1 : eFormat == GL_RGB ? 3 : 4;
    MAPINFO M;
    GLint iBound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &iBound);
    glBindTexture(GL_TEXTURE_2D, uName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &M.iWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &M.iHeight);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &M.iInternalFormat);
    M.texels.assign(static_cast<size_t>(M.iWidth) * M.iHeight * iChannels, -12345.0f);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!M.texels.empty())
        glGetTexImage(GL_TEXTURE_2D, 0, eFormat, GL_FLOAT, M.texels.data());
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(iBound));
    return M;
}

/// The expected texels of a map of side iSide: iCount elements of iStride
/// values from pData (converted to float), the remaining channels and
/// texels 0.
template <typename T> std::vector<float> Padded(const T* pData, int iCount, int iStride, int iChannels, int iSide)
{
    std::vector<float> v(static_cast<size_t>(iSide) * iSide * iChannels, 0.0f);
    for (int i = 0; i < iCount; ++i)
        for (int c = 0; c < iStride && c < iChannels; ++c)
            v[static_cast<size_t>(i) * iChannels + c] = static_cast<float>(pData[static_cast<size_t>(i) * iStride + c]);
    return v;
}
} // namespace sqtest

#endif

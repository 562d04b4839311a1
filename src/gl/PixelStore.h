// Pixel transfer state for the library's own readbacks. Internal header.
#ifndef SURFQUERY_PIXELSTORE_H
#define SURFQUERY_PIXELSTORE_H

#include <GL/glew.h>

/// Pushes the client pixel-store state and sets tightly packed defaults for
/// reads (alignment 4, no row length, no skips, no byte swap), so that the
/// caller's pack state cannot change what a readback writes. Pair with
/// glPopClientAttrib().
inline void PushDefaultPackState()
{
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_PACK_SKIP_IMAGES, 0);
}

#endif

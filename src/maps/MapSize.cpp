// The map size rule: the side of the square map that holds a count of
// elements, and the largest side the driver allows.
#include "maps/ObjectMaps.h"

#include <climits>

namespace sqmaps
{
int MapSide(long long iCount)
{
    if (iCount > INT_MAX)
        iCount = INT_MAX;
    long long iSide = 2;
    while (iSide * iSide < iCount)
        iSide *= 2;
    return static_cast<int>(iSide);
}

int MaxMapSide()
{
    GLint iMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &iMax);
    return iMax;
}
} // namespace sqmaps

// meshprobe: a perspective camera that frames a mesh's bounding sphere.
#ifndef MESHPROBE_CAMERA_H
#define MESHPROBE_CAMERA_H

#include <vector>

/// Camera of the probe window. Matrices are column-major, as OpenGL takes
/// them (glLoadMatrixf).
struct CAMERA
{
    float fCentre[3];      ///< bounding-sphere centre (the point looked at)
    float fRadius;         ///< bounding-sphere radius
    float fEye[3];         ///< eye position, object space
    float fFovY;           ///< vertical field of view, degrees
    float fNear, fFar;     ///< clip distances enclosing the sphere
    int iWidth, iHeight;   ///< window size in pixels
    float fModelView[16];  ///< look-at matrix (object space -> eye space)
    float fProjection[16]; ///< perspective matrix (eye space -> clip space)
};

/// Smallest-ish sphere around 3-float points: centre of the bounding box,
/// radius = largest distance from it. A single point gets radius 0.
void BoundingSphere(const std::vector<float>& vPositions, float fCentre[3], float* pRadius);

/// Frames the sphere (centre, radius) in a window of iWidth x iHeight
/// pixels: the eye looks at the centre from azimuth fAzimuth (degrees about
/// +z; 0 puts the eye on the -y side) and elevation fElevation (degrees above
/// the xy plane), far enough that the sphere fits the narrower field of view
/// (fFovY vertical) with fMargin (>= 1) to spare; +z is up on screen unless
/// the view is straight down. Near and far enclose the sphere. A radius of 0
/// is treated as 1.
CAMERA FrameSphere(const float fCentre[3], float fRadius, int iWidth, int iHeight, float fFovY, float fAzimuth,
                   float fElevation, float fMargin);

/// Window position of an object-space point: x to the right, y rows from the
/// top (pixel centres at .5), z window depth in [0, 1]. Returns false when the
/// point is behind the eye.
bool ProjectPoint(const CAMERA& cam, const float p[3], float win[3]);

/// Object-space point under a window position (x, y rows from the top, depth
/// z in [0, 1]): the inverse of ProjectPoint.
void UnprojectPoint(const CAMERA& cam, const float win[3], float p[3]);

#endif

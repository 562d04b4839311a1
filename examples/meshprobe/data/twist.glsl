// A pre-deformation for meshprobe --deform: twists the mesh about the z axis
// by 0.6 radians per unit of height and pinches it towards the axis by up to
// 15 % at z = +-1. The library recomputes normals, tangent frames and
// curvatures from the moved vertices.
VSDEFORM fPreVSDeform( VSDEFORM In )
{
    VSDEFORM Out = In;
    float fAngle = 0.6 * In.vPos.z;
    float fScale = 1.0 - 0.15 * In.vPos.z * In.vPos.z;
    float c = cos(fAngle);
    float s = sin(fAngle);
    Out.vPos.x = fScale * (c * In.vPos.x - s * In.vPos.y);
    Out.vPos.y = fScale * (s * In.vPos.x + c * In.vPos.y);
    return Out;
}

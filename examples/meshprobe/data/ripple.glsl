// A pre-deformation for meshprobe --deform: stretches the mesh by 1.6 along
// z and ripples it radially, 12 % in and out, three times around the z axis.
// The library recomputes normals, tangent frames and curvatures on the GPU
// from the moved vertices.
VSDEFORM fPreVSDeform( VSDEFORM In )
{
    VSDEFORM Out = In;
    float fAngle = atan(In.vPos.y, In.vPos.x);
    float fScale = 1.0 + 0.12 * cos(3.0 * fAngle);
    Out.vPos.x = fScale * In.vPos.x;
    Out.vPos.y = fScale * In.vPos.y;
    Out.vPos.z = 1.6 * In.vPos.z;
    return Out;
}

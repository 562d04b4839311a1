// Test helpers for 3-vectors in double: sums, products, unit vectors, a
// vector read from a map's floats and the angle between two directions.
#ifndef SURFQUERY_TESTS_VEC3_H
#define SURFQUERY_TESTS_VEC3_H

#include <cmath>
#include <vector>

namespace sqtest
{
struct V3
{
    double x, y, z;
};
inline V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(double s, V3 a)
{
    return {s * a.x, s * a.y, s * a.z};
}
inline double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 Unit(V3 a)
{
    return (1.0 / std::sqrt(Dot(a, a))) * a;
}
/// Vector i of a map read back with c floats per texel (its first three).
inline V3 At(const std::vector<float>& v, int i, int c)
{
    return {v[c * i], v[c * i + 1], v[c * i + 2]};
}
inline V3 At(const float* p)
{
    return {p[0], p[1], p[2]};
}
inline V3 At(const double* p)
{
    return {p[0], p[1], p[2]};
}
/// The angle between a and b in degrees, from atan2(|a x b|, a . b): exact
/// near 0 and 180 degrees where acos of the normalised dot product loses
/// half the digits, and independent of the lengths. A zero, infinite or NaN
/// vector has no direction: 180 degrees, so that a missing normal counts as
/// the worst one.
inline double AngleDeg(V3 a, V3 b)
{
    const double la = Dot(a, a), lb = Dot(b, b);
    if (!(la > 0.0) || !(lb > 0.0) || !std::isfinite(la) || !std::isfinite(lb))
        return 180.0;
    const V3 c = Cross(a, b);
    return std::atan2(std::sqrt(Dot(c, c)), Dot(a, b)) * (180.0 / 3.14159265358979323846);
}
} // namespace sqtest

#endif

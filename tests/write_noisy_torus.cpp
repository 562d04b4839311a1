// write_noisy_torus: writes the noisy torus of the accuracy tests (R 2,
// r 0.5, 400 x 100 grid points, each moved along the normal by Gaussian
// noise of sigma times the mean edge, seed 7) as a Wavefront OBJ, for
// pictures with examples/meshprobe.
//
// Usage: write_noisy_torus OUT.obj [sigma_in_mean_edges (0.01)]
#include "meshgen.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUT.obj [sigma_in_mean_edges]\n", argv[0]);
        return 2;
    }
    const double fSigma = argc > 2 ? std::atof(argv[2]) : 0.01;
    sqtest::MESH mesh = sqtest::MakeTorus(400, 100, 2.0, 0.5);
    sqtest::AddNormalNoise(mesh, fSigma * sqtest::MeanEdgeLength(mesh), 7u);
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    for (int v = 0; v < mesh.NumVertices(); ++v)
        std::fprintf(f, "v %.9g %.9g %.9g\n", mesh.vPos[3 * v], mesh.vPos[3 * v + 1], mesh.vPos[3 * v + 2]);
    for (int t = 0; t < mesh.NumTriangles(); ++t)
        std::fprintf(f, "f %d %d %d\n", mesh.vTri[3 * t] + 1, mesh.vTri[3 * t + 1] + 1, mesh.vTri[3 * t + 2] + 1);
    return std::fclose(f) == 0 ? 0 : 1;
}

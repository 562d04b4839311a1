// meshprobe: drives the library on one mesh in one window and reads the results.
#ifndef MESHPROBE_PROBE_H
#define MESHPROBE_PROBE_H

#include "Camera.h"
#include "Mesh.h"
#include "Pictures.h"

#include <string>
#include <vector>

/// What one probe run asks of the library.
struct PROBEREQUEST
{
    bool bKinds[OUT_NUM_KINDS] = {false}; ///< kinds to select (helpers included)
    int iRegion[4] = {0, 0, -1, -1};      ///< x0 y0 x1 y1, rows from the top; x1 < 0: whole window
    std::string szDeform;                 ///< fPreVSDeform text; empty: the identity
};

/// Results of a probe run.
struct PROBERESULT
{
    QUERYFIELD field;
    OUTPUTLAYOUT layout[OUT_NUM_KINDS];
    IMAGE window; ///< what the window shows over the region
};

/// With the window's GL context current (GLEW initialised): uploads the mesh
/// to vertex buffers, sets up a manager and one object, draws the mesh into
/// the window through the camera, runs one query over the region and reads
/// it back. Returns false with a message (and, for GLSL failures, the
/// library's build log) in szError.
bool RunProbe(const MESH& mesh, const CAMERA& cam, const PROBEREQUEST& req, PROBERESULT& result, std::string& szError);

#endif

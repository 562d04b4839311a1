// meshprobe: queries a real mesh with surfquery and writes every chosen
// per-pixel quantity as a PNG picture (and one pixel's values as text).
#include "Headless.h"
#include "Mesh.h"
#include "Pictures.h"
#include "Probe.h"

#include <GL/glew.h>
#include <CLI/CLI.hpp>
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// AddOptions binds CLI11 to these members, so the object has to outlive the parse. The initial
// values are the defaults that the help text shows. An empty vRegion or vPixel means the option
// was not given.
struct OPTIONS
{
    std::string szMesh;
    std::string szKinds = "depth,normal,curvature";
    std::vector<int> vRegion; // x0 y0 x1 y1
    std::vector<int> vPixel;  // x y
    std::vector<int> vSize = {800, 600};
    std::string szOut = ".";
    // A file path, unlike the request's member of the same name, which holds the text that Prepare
    // reads from this file.
    std::string szDeform;
    bool bWeld = false;
    float fAzimuth = 15.0f, fElevation = 60.0f, fFovY = 40.0f, fMargin = 1.0f;
    PICTURESTYLE style;
};

// Kind names of the command line; "texcoord" is OUT_ATTR_RGBA (texture set 0).
bool ParseKinds(const std::string& szList, bool* pbKinds, std::string& szError)
{
    // Flags are only ever switched on, so the caller passes them all false; after an unknown name,
    // those set earlier in the list remain set. Names must match exactly, and "depth, normal"
    // fails on " normal" because blanks are kept. Empty items are skipped: "depth,,normal" works,
    // while "," ends in "no kind chosen".
    static const std::pair<const char*, int> kNames[] = {
        {"depth", OUT_DEPTH},     {"normal", OUT_NORMAL},   {"tangents", OUT_TANGENTS}, {"curvature", OUT_CURVATURE},
        {"tensor2", OUT_TENSOR2}, {"tensor3", OUT_TENSOR3}, {"texcoord", OUT_ATTR_RGBA}};
    std::stringstream ss(szList);
    std::string szName;
    bool bAny = false;
    while (std::getline(ss, szName, ','))
    {
        if (szName.empty())
            continue;
        bool bFound = false;
        for (const auto& k : kNames)
            if (szName == k.first)
                pbKinds[k.second] = bFound = true;
        if (!bFound)
            return szError = "unknown kind '" + szName +
                             "' (known: depth, normal, tangents, curvature, tensor2, tensor3, texcoord)",
                   false;
        bAny = true;
    }
    if (!bAny)
        return szError = "no kind chosen", false;
    return true;
}

bool ReadText(const std::string& szPath, std::string& szText, std::string& szError)
{
    std::ifstream in(szPath, std::ios::binary);
    if (!in)
        return szError = szPath + ": cannot open file", false;
    std::ostringstream ss;
    ss << in.rdbuf();
    szText = ss.str();
    // The text is later handed on through c_str(), which would end at the first NUL and silently
    // drop the rest. An empty file passes this test and then counts as no deformation, since the
    // request treats empty text as the identity.
    if (szText.find('\0') != std::string::npos)
        return szError = szPath + ": not a text file", false;
    return true;
}

// A failed write is reported and clears bOk without stopping, so the remaining pictures are still
// attempted. Success leaves bOk alone, which keeps an earlier failure on record.
void Save(const IMAGE& img, const OPTIONS& opt, const std::string& szName, const std::string& szInfo,
          std::vector<std::string>& vWritten, bool& bOk)
{
    std::string szError;
    const std::string szPath = (fs::path(opt.szOut) / szName).string();
    if (!WritePng(img, szPath, szError))
    {
        std::fprintf(stderr, "meshprobe: %s\n", szError.c_str());
        bOk = false;
        return;
    }
    std::printf("wrote %s%s\n", szPath.c_str(), szInfo.c_str());
    vWritten.push_back(szPath);
}

std::string RangeInfo(const char* szWhat, float r)
{
    return std::string("  (") + szWhat + " colour range +-" + FormatNumber(r) + ")";
}

// One PNG per chosen quantity.
bool WritePictures(const PROBERESULT& res, const CAMERA& cam, const bool* pbChosen, const OPTIONS& opt)
{
    const QUERYFIELD& f = res.field;
    const PICTURESTYLE& st = opt.style;
    std::vector<std::string> vWritten;
    bool bOk = true;
    // Computed once and shared by the curvature, direction and tensor pictures. Prepare requests
    // the normal whenever one of those kinds is chosen.
    const std::vector<float> vShade = HeadlightShade(f, cam);
    float r = 0.0f;
    Save(res.window, opt, "window.png", "  (the window's own picture)", vWritten, bOk);
    // The tests use the user's choice, not the request's kinds, so a helper that was only added
    // for shading or coverage gets no picture of its own.
    if (pbChosen[OUT_DEPTH])
        Save(DepthImage(f, st), opt, "depth.png", "", vWritten, bOk);
    if (pbChosen[OUT_ATTR_RGBA])
        Save(VectorImage(f, OUT_ATTR_RGBA, 0, st), opt, "texcoord.png", "", vWritten, bOk);
    if (pbChosen[OUT_NORMAL])
        Save(VectorImage(f, OUT_NORMAL, 0, st), opt, "normal.png", "", vWritten, bOk);
    if (pbChosen[OUT_TANGENTS])
    {
        // One kind holds both vectors: the tangent starts at channel 0 and the binormal at channel
        // 3.
        Save(VectorImage(f, OUT_TANGENTS, 0, st), opt, "tangent.png", "", vWritten, bOk);
        Save(VectorImage(f, OUT_TANGENTS, 3, st), opt, "binormal.png", "", vWritten, bOk);
    }
    if (pbChosen[OUT_CURVATURE])
    {
        // The image is made in a statement of its own because ScalarImage writes r. As arguments
        // of a single Save call, C++ could evaluate RangeInfo first and print the previous range.
        const IMAGE mean = ScalarImage(f, MeanCurvature(f), vShade, "MEAN CURVATURE H", st, &r);
        Save(mean, opt, "mean_curvature.png", RangeInfo("H", r), vWritten, bOk);
        const IMAGE gauss = ScalarImage(f, GaussianCurvature(f), vShade, "GAUSSIAN CURVATURE K", st, &r);
        Save(gauss, opt, "gaussian_curvature.png", RangeInfo("K", r), vWritten, bOk);
        Save(DirectionsImage(f, cam, vShade, st), opt, "principal_directions.png", "", vWritten, bOk);
    }
    static const char* const kT2[3] = {"e", "f", "g"};
    static const char* const kT3[4] = {"a", "b", "c", "d"};
    // The choice is part of the loop condition, so an unchosen kind runs no pass at all. For c = 1
    // the file is tensor2_f.png.
    for (int c = 0; pbChosen[OUT_TENSOR2] && c < 3; ++c)
    {
        const IMAGE img = ScalarImage(f, Channel(f, OUT_TENSOR2, c), vShade, std::string("TENSOR2 ") + kT2[c], st, &r);
        Save(img, opt, std::string("tensor2_") + kT2[c] + ".png", RangeInfo(kT2[c], r), vWritten, bOk);
    }
    for (int c = 0; pbChosen[OUT_TENSOR3] && c < 4; ++c)
    {
        const IMAGE img = ScalarImage(f, Channel(f, OUT_TENSOR3, c), vShade, std::string("TENSOR3 ") + kT3[c], st, &r);
        Save(img, opt, std::string("tensor3_") + kT3[c] + ".png", RangeInfo(kT3[c], r), vWritten, bOk);
    }
    return bOk;
}

// Returns the exit status, so main can report and leave in one statement.
int Fail(const std::string& szMessage)
{
    std::fprintf(stderr, "meshprobe: %s\n", szMessage.c_str());
    return 1;
}
// Only registers the options; the members change when main parses the command line. The range
// checks run during that parse, so a bad angle or margin ends the program before the mesh is read.
// The window size has no check here and is tested in Prepare.
void AddOptions(CLI::App& app, OPTIONS& opt)
{
    app.add_option("mesh", opt.szMesh, "OBJ or PLY mesh")->required();
    app.add_option("--kinds", opt.szKinds,
                   "comma-separated: depth, normal, tangents, curvature, tensor2, tensor3, texcoord")
        ->capture_default_str();
    app.add_option("--region", opt.vRegion, "query region x0 y0 x1 y1 (inclusive, rows from the top); default: window")
        ->expected(4);
    app.add_option("--pixel", opt.vPixel, "print every quantity at window pixel x y (rows from the top)")->expected(2);
    app.add_option("--size", opt.vSize, "window size W H")->expected(2)->capture_default_str();
    app.add_option("--out", opt.szOut, "output folder (made when missing)")->capture_default_str();
    app.add_option("--deform", opt.szDeform, "GLSL file defining VSDEFORM fPreVSDeform( VSDEFORM In )");
    app.add_flag("--weld", opt.bWeld, "OBJ: one vertex per position index (closes texture seams)");
    app.add_option("--azimuth", opt.fAzimuth, "camera azimuth about +z, degrees")->capture_default_str();
    app.add_option("--elevation", opt.fElevation, "camera elevation, degrees")->capture_default_str();
    app.add_option("--fov", opt.fFovY, "vertical field of view, degrees")
        ->check(CLI::Range(5.0f, 150.0f))
        ->capture_default_str();
    app.add_option("--margin", opt.fMargin, "framing margin around the bounding sphere")
        ->check(CLI::Range(0.2f, 10.0f))
        ->capture_default_str();
    app.add_option("--stroke-step", opt.style.iStrokeStep, "pixels between principal-direction strokes")
        ->check(CLI::Range(4, 200))
        ->capture_default_str();
    app.add_option("--percentile", opt.style.fPercentile, "quantile of |value| that sets the colour range")
        ->check(CLI::Range(0.5f, 1.0f))
        ->capture_default_str();
}

// Everything the run needs before a window opens: kinds, mesh, deformation
// text, output folder, and the request with its helper kinds.
bool Prepare(OPTIONS& opt, bool* pbChosen, MESH& mesh, PROBEREQUEST& req, std::string& szError)
{
    // The checks that need no file come first, and the output folder comes last, so a bad kind,
    // mesh or deformation file does not leave a new folder behind.
    if (!ParseKinds(opt.szKinds, pbChosen, szError))
        return false;
    if (opt.vSize[0] < 1 || opt.vSize[1] < 1 || opt.vSize[0] > 8192 || opt.vSize[1] > 8192)
        return szError = "window size must be 1 .. 8192 pixels each way", false;
    if (!LoadMesh(opt.szMesh, opt.bWeld, mesh, szError))
        return false;
    std::printf("mesh %s: %d vertices, %d triangles%s\n", opt.szMesh.c_str(), mesh.NumVertices(), mesh.NumTriangles(),
                mesh.bHasTexCoords ? ", texture coordinates" : ", no texture coordinates");
    if (mesh.iDroppedFaces > 0)
        std::printf("note: %d degenerate faces (a repeated vertex) left out\n", mesh.iDroppedFaces);
    if (pbChosen[OUT_TANGENTS] && !mesh.bHasTexCoords)
        std::printf("note: the mesh has no texture coordinates; the tangents are those the library derives from "
                    "zero texture coordinates\n");
    if (!opt.szDeform.empty() && !ReadText(opt.szDeform, req.szDeform, szError))
        return false;
    std::error_code ec;
    // The error code keeps these calls from throwing, but the decision rests on is_directory
    // below, which also accepts a folder that was there before. The absolute path makes the
    // "wrote" lines show the full location.
    fs::create_directories(opt.szOut, ec);
    opt.szOut = fs::absolute(opt.szOut, ec).string();
    if (!fs::is_directory(opt.szOut))
        return szError = opt.szOut + ": cannot make the output folder", false;
    // Helpers: depth marks coverage and places the direction strokes; the
    // normal shades the curvature pictures.
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        req.bKinds[k] = pbChosen[k];
    // Helpers go into the request only, not into pbChosen. With "--kinds curvature" the query
    // delivers depth, normal and curvature, while only the curvature pictures are written.
    req.bKinds[OUT_DEPTH] = true;
    if (pbChosen[OUT_CURVATURE] || pbChosen[OUT_TENSOR2] || pbChosen[OUT_TENSOR3])
        req.bKinds[OUT_NORMAL] = true;
    // Without the option the request keeps its negative x1, which Query reads as the whole window.
    if (opt.vRegion.size() == 4)
        std::copy(opt.vRegion.begin(), opt.vRegion.end(), req.iRegion);
    return true;
}

// A w x h GLUT window with its context current when there is a display, an
// EGL context drawing into a w x h pbuffer when there is none (no X server
// needed); then GLEW. bWindow tells which (a window has buffers to swap).
bool OpenContext(int w, int h, bool& bWindow, std::string& szError)
{
    const char* szDisplay = std::getenv("DISPLAY");
    // An empty DISPLAY counts as no display, the same as an unset one.
    bWindow = szDisplay != nullptr && szDisplay[0] != '\0';
    if (bWindow)
    {
        // GLUT gets a made-up argument list so that it does not see the program's own options. The
        // name is a char array because glutInit takes non-const strings.
        int iGlutArgc = 1;
        char szName[] = "meshprobe";
        char* pGlutArgv[] = {szName, nullptr};
        glutInit(&iGlutArgc, pGlutArgv);
        // Double buffering is needed because the window picture is read from the back buffer, and
        // the depth buffer because DrawWindow enables the depth test.
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
        glutInitWindowSize(w, h);
        glutInitWindowPosition(0, 0);
        glutCreateWindow("meshprobe");
    }
    else if (!OpenSurfacelessContext(w, h, GLPROFILE::LEGACY, 0, 0, szError))
        return false;
    else
        std::printf("context: EGL surfaceless, %d x %d pbuffer (no display)\n", w, h);
    // GLEW looks up its functions through the current context, so this comes after both branches.
    return InitGlewForCurrentContext(szError);
}
} // namespace

int main(int argc, char** argv)
{
    // Line buffering keeps these messages in step with stderr when the output goes to a pipe or
    // file, where stdout would otherwise be fully buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    OPTIONS opt;
    CLI::App app{"meshprobe: per-pixel surface quantities of a mesh, queried on the GPU with surfquery"};
    AddOptions(app, opt);
    // This macro returns from main by itself, both for a parse error and for --help.
    CLI11_PARSE(app, argc, argv);

    bool bChosen[OUT_NUM_KINDS] = {false};
    std::string szError;
    MESH mesh;
    PROBEREQUEST req;
    bool bWindow = false;
    const int w = opt.vSize[0], h = opt.vSize[1];
    // Prepare runs first, so bad input is reported without opening a window. Whichever call fails
    // leaves its message in szError.
    if (!Prepare(opt, bChosen, mesh, req, szError) || !OpenContext(w, h, bWindow, szError))
        return Fail(szError);
    float fCentre[3], fRadius;
    // The sphere is taken from the positions as loaded, so a deformation does not change the
    // framing.
    BoundingSphere(mesh.vPositions, fCentre, &fRadius);
    const CAMERA cam = FrameSphere(fCentre, fRadius, w, h, opt.fFovY, opt.fAzimuth, opt.fElevation, opt.fMargin);
    PROBERESULT res;
    if (!RunProbe(mesh, cam, req, res, szError))
        return Fail(szError);
    // Has to follow RunProbe, which reads the back buffer: its contents are undefined after a
    // swap.
    if (bWindow)
        glutSwapBuffers();
    const QUERYFIELD& f = res.field;
    // The second corner is inclusive: a region starting at x = 10 and 20 wide ends at 29.
    std::printf("region (%d, %d) - (%d, %d): %d x %d pixels\n", f.iX0, f.iY0, f.iX0 + f.iWidth - 1,
                f.iY0 + f.iHeight - 1, f.iWidth, f.iHeight);
    const bool bOk = WritePictures(res, cam, bChosen, opt);
    if (opt.vPixel.size() == 2)
    {
        // Turns window coordinates into region coordinates: pixel (105, 52) in a region starting
        // at (100, 50) is entry (5, 2). The pictures are already written here, so a pixel outside
        // the region costs only the report and the exit status.
        const int i = opt.vPixel[0] - f.iX0, j = opt.vPixel[1] - f.iY0;
        if (i < 0 || j < 0 || i >= f.iWidth || j >= f.iHeight)
            return Fail("pixel (" + std::to_string(opt.vPixel[0]) + ", " + std::to_string(opt.vPixel[1]) +
                        ") lies outside the query region");
        std::fputs(PixelReport(f, res.layout, bChosen, i, j).c_str(), stdout);
    }
    return bOk ? 0 : 1;
}

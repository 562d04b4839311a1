// meshprobe: vertex buffers, the library set-up, one query and its readback.
#include "Probe.h"

#include <surfquery/IntObj.h>

#include <GL/glew.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// The mesh's vertex buffers: position, index (in all four colour channels,
// for the library's index slot), texture coordinates, display normal.
struct MESHBUFFERS
{
    // Zero is never the name of a buffer and glDeleteBuffers skips it, so a default MESHBUFFERS
    // stands for "nothing uploaded" and can be released without effect.
    GLuint uPositions = 0, uColours = 0, uTexCoords = 0, uNormals = 0, uIndices = 0;
    GLsizei iNumIndices = 0;
};
// Held at file scope because the library's callbacks receive only an object and integers.
// UploadMesh fills it, DrawMesh reads it and ReleaseMesh resets it, so drawing is valid only
// between the first and the last.
MESHBUFFERS g_Buffers;

// glBufferData copies the bytes, so the caller's array may go away as soon as this returns. The
// binding goes back to 0 because a buffer left bound would turn later client pointers into
// offsets. The caller owns the returned name.
GLuint Upload(GLenum eTarget, const void* pData, size_t iBytes)
{
    GLuint u = 0;
    glGenBuffers(1, &u);
    glBindBuffer(eTarget, u);
    glBufferData(eTarget, static_cast<GLsizeiptr>(iBytes), pData, GL_STATIC_DRAW);
    glBindBuffer(eTarget, 0);
    return u;
}

// Area-weighted vertex normals for the window's own shading.
std::vector<float> DisplayNormals(const MESH& mesh)
{
    // Starts at zero because every triangle adds its face normal to its three corners. The cross
    // product's length is twice the triangle's area, which gives the weighting: edges (2,0,0) and
    // (0,1,0) add (0,0,2) for an area of 1.
    std::vector<float> n(mesh.vPositions.size(), 0.0f);
    const float* p = mesh.vPositions.data();
    for (size_t t = 0; t < mesh.vTriangles.size(); t += 3)
    {
        const int a = mesh.vTriangles[t], b = mesh.vTriangles[t + 1], c = mesh.vTriangles[t + 2];
        float e1[3], e2[3];
        for (int k = 0; k < 3; ++k)
        {
            e1[k] = p[3 * b + k] - p[3 * a + k];
            e2[k] = p[3 * c + k] - p[3 * a + k];
        }
        const float f[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        for (int v : {a, b, c})
            for (int k = 0; k < 3; ++k)
                n[3 * v + k] += f[k];
    }
    return n; // glNormalPointer data; GL_NORMALIZE rescales them
}

// The colour of vertex i is (i, i, i, i), so vertex 7 carries four 7s. A float holds whole numbers
// exactly up to 16777216, which bounds the indices that stay distinct. The local arrays may die at
// the end, since Upload has GL copy them.
void UploadMesh(const MESH& mesh)
{
    const int n = mesh.NumVertices();
    std::vector<float> vColours(4 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            vColours[4 * static_cast<size_t>(i) + k] = static_cast<float>(i);
    const std::vector<float> vNormals = DisplayNormals(mesh);
    g_Buffers.uPositions = Upload(GL_ARRAY_BUFFER, mesh.vPositions.data(), mesh.vPositions.size() * sizeof(float));
    g_Buffers.uColours = Upload(GL_ARRAY_BUFFER, vColours.data(), vColours.size() * sizeof(float));
    g_Buffers.uTexCoords = Upload(GL_ARRAY_BUFFER, mesh.vTexCoords.data(), mesh.vTexCoords.size() * sizeof(float));
    g_Buffers.uNormals = Upload(GL_ARRAY_BUFFER, vNormals.data(), vNormals.size() * sizeof(float));
    // The indices are stored as int and drawn as GL_UNSIGNED_INT. Both have the same size, and a
    // non-negative index has the same bits in either type.
    g_Buffers.uIndices = Upload(GL_ELEMENT_ARRAY_BUFFER, mesh.vTriangles.data(), mesh.vTriangles.size() * sizeof(int));
    g_Buffers.iNumIndices = static_cast<GLsizei>(mesh.vTriangles.size());
}

void ReleaseMesh()
{
    const GLuint u[5] = {g_Buffers.uPositions, g_Buffers.uColours, g_Buffers.uTexCoords, g_Buffers.uNormals,
                         g_Buffers.uIndices};
    // Needs the GL context to be current still. Resetting the struct afterwards makes a second
    // call delete only zeros.
    glDeleteBuffers(5, u);
    g_Buffers = MESHBUFFERS();
}

// Draws every triangle from the buffers; bNormals adds the display normals.
void DrawMesh(bool bNormals)
{
    // Saves the array enables and pointers so that the pop at the end undoes them: this also runs
    // inside the library's passes, which may have array state of their own.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, g_Buffers.uPositions);
    // With a buffer bound, the null pointer means offset 0 inside it. Each pointer call captures
    // the array buffer bound at that moment, so every bind has to come directly before its pointer
    // call.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, g_Buffers.uColours);
    glColorPointer(4, GL_FLOAT, 0, nullptr);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, g_Buffers.uTexCoords);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    if (bNormals)
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, g_Buffers.uNormals);
        glNormalPointer(GL_FLOAT, 0, nullptr);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_Buffers.uIndices);
    glDrawElements(GL_TRIANGLES, g_Buffers.iNumIndices, GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPopClientAttrib();
}

// Both callbacks make the same draw, so whichever pass calls them gets the same triangles in the
// same order. The display normals are left out because only the window's own shading uses them.
void EncodeCallback(CIntObj*, int)
{
    DrawMesh(false);
}
void QueryCallback(CIntObj*, int, int)
{
    DrawMesh(false);
}

// The window's picture: the undeformed mesh lit by a headlight, or the
// library's display pass when a deformation moves the vertices (it passes
// the colour through, which carries the vertex index: a white silhouette).
void DrawWindow(CIntManager& manager, bool bDeformed)
{
    glClearColor(0.11f, 0.12f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    if (bDeformed)
    {
        // Returns before any attribute or matrix is pushed, so this path has nothing to pop.
        manager.Render();
        return;
    }
    // Covers the lighting switches, GL_NORMALIZE and the two-sided model set below. The depth test
    // was enabled before the push and therefore stays on.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL transforms a light's position by the modelview matrix current at the glLightfv call. The
    // identity keeps it fixed to the eye, and w = 0 makes it a direction along +z, from the eye's
    // side.
    glLoadIdentity();
    const GLfloat fLight[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, fLight); // headlight, eye space
    glPopMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    DrawMesh(true);
    glPopAttrib();
}

// The window's back buffer over the region, rows from the top.
IMAGE ReadWindow(int x0, int y0, int w, int h, int iWindowHeight)
{
    const unsigned char bg[3] = {0, 0, 0};
    IMAGE img(w, h, bg);
    std::vector<unsigned char> vRows(3 * static_cast<size_t>(w) * h);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // The default alignment of 4 would pad rows: at w = 5 a row has 15 bytes but would take 16,
    // and the readback would run past vRows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // GL counts rows from the bottom. With a window 600 high, y0 = 100 and h = 50, the read starts
    // at row 450. The loop below then reverses the rows, so row 0 of the image is the top one.
    glReadPixels(x0, iWindowHeight - y0 - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, vRows.data());
    glPopClientAttrib();
    for (int j = 0; j < h; ++j)
        std::memcpy(&img.vRGB[3 * static_cast<size_t>(j) * w], &vRows[3 * static_cast<size_t>(h - 1 - j) * w],
                    3 * static_cast<size_t>(w));
    return img;
}

bool NeedsGeometry(const bool* pbKinds)
{
    return pbKinds[OUT_TANGENTS] || pbKinds[OUT_NORMAL] || pbKinds[OUT_CURVATURE] || pbKinds[OUT_TENSOR2] ||
           pbKinds[OUT_TENSOR3];
}

// Outputs, bindings, geometry programs and the object with its mesh.
bool SetUp(CIntManager& manager, const MESH& mesh, const PROBEREQUEST& req, std::string& szError)
{
    // SetOutputs gets no count, so LIST_END has to close the list.
    std::vector<int> vKinds;
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        if (req.bKinds[k])
            vKinds.push_back(k);
    vKinds.push_back(LIST_END);
    // The comma expression stores the message first and then returns false; the failure returns in
    // this file share this form.
    if (manager.SetOutputs(vKinds.data()) != 0)
        return szError = "SetOutputs failed", false;
    const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
    if (manager.SetInputBindings(bindings) != 0)
        return szError = "SetInputBindings failed", false;
    // With depth or texture coordinates alone the programs are not loaded. The log pointer is
    // tested because adding a null char pointer to a std::string is undefined.
    if (NeedsGeometry(req.bKinds) && manager.LoadGeometryPrograms() != 0)
        return szError = std::string("LoadGeometryPrograms failed:\n") +
                         (manager.m_szGeometryLog ? manager.m_szGeometryLog : "(no log)"),
               false;
    CIntObj* pObj = nullptr;
    if (manager.CreateObject(&pObj, nullptr, nullptr) != 0 || pObj == nullptr)
    {
        delete pObj; // -3 leaves an unregistered object to the caller
        return szError = "CreateObject failed", false;
    }
    pObj->SetEncodeCallback(EncodeCallback);
    pObj->SetQueryCallbacks(QueryCallback, nullptr);
    const int iDeform = pObj->SetPreVSDeform(req.szDeform.empty() ? g_szIdentityPreVSDeform : req.szDeform.c_str());
    if (iDeform != 0)
        return szError = "SetPreVSDeform failed (" + std::to_string(iDeform) + "):\n" +
                         (pObj->m_szBuildLog ? pObj->m_szBuildLog : "(no build log)"),
               false;
    // vTexCoords is uploaded for drawing in either case, but here a mesh without texture
    // coordinates passes null instead of its filler values.
    const int iVerts = pObj->SetVertices(mesh.vPositions.data(), mesh.bHasTexCoords ? mesh.vTexCoords.data() : nullptr,
                                         nullptr, mesh.NumVertices());
    if (iVerts != 0)
        return szError = "SetVertices failed (" + std::to_string(iVerts) + ")", false;
    const int iTris = pObj->SetTriangles(mesh.vTriangles.data(), mesh.NumTriangles());
    if (iTris != 0)
        return szError = "SetTriangles failed (" + std::to_string(iTris) + ")", false;
    return true;
}

// Camera, region, window picture, query, readback.
bool Query(CIntManager& manager, const CAMERA& cam, const PROBEREQUEST& req, PROBERESULT& result, std::string& szError)
{
    glViewport(0, 0, cam.iWidth, cam.iHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(cam.fProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(cam.fModelView);
    manager.SetNearPlane(cam.fNear);
    manager.SetFarPlane(cam.fFar);
    // A negative x1, the request's default, selects the whole window. Corners are inclusive, so
    // 800 x 600 becomes (0, 0) to (799, 599).
    const bool bWhole = req.iRegion[2] < 0;
    const int iSet = bWhole ? manager.SetRegion(0, 0, cam.iWidth - 1, cam.iHeight - 1)
                            : manager.SetRegion(req.iRegion[0], req.iRegion[1], req.iRegion[2], req.iRegion[3]);
    glMatrixMode(GL_MODELVIEW);
    if (iSet != 0)
        return szError = "SetRegion failed (" + std::to_string(iSet) + ")", false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Sizes below come from the region the manager reports, not from the request.
    manager.GetRegion(&x0, &y0, &x1, &y1);
    if (manager.RunQuery() != 0)
        return szError = "RunQuery failed", false;
    // After the query: the display pass reads the positions it deformed.
    DrawWindow(manager, !req.szDeform.empty());
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    // Each target takes four floats per pixel. The inner vectors are not resized after their
    // pointers are collected, so the pointers stay valid through GetResults.
    std::vector<std::vector<float>> vTargets(manager.m_iNumTargets, std::vector<float>(4 * static_cast<size_t>(w) * h));
    std::vector<float*> vPointers;
    for (std::vector<float>& v : vTargets)
        vPointers.push_back(v.data());
    if (manager.GetResults(vPointers.data()) != 0)
        return szError = "GetResults failed", false;
    // Copied out because the manager is destroyed before the caller reads the result.
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
        result.layout[k] = manager.m_Layout[k];
    result.field = ExtractFields(vTargets, result.layout, w, h, x0, y0);
    result.window = ReadWindow(x0, y0, w, h, cam.iHeight);
    return true;
}
} // namespace

bool RunProbe(const MESH& mesh, const CAMERA& cam, const PROBEREQUEST& req, PROBERESULT& result, std::string& szError)
{
    std::unique_ptr<CIntManager> pManager(new CIntManager);
    if (!pManager->m_bReady)
        return szError = "the OpenGL driver lacks what the library needs (see the message above)", false;
    UploadMesh(mesh);
    // A failed SetUp skips Query, yet both outcomes reach the clean-up below. The manager goes
    // before the buffers, so the data its callbacks draw from exists as long as it does.
    const bool bOk = SetUp(*pManager, mesh, req, szError) && Query(*pManager, cam, req, result, szError);
    pManager->DeleteGeometryPrograms();
    pManager.reset();
    ReleaseMesh();
    return bOk;
}

// Failures in words: each refusal of the manager, its objects and the C++
// face returns its documented code and leaves GetErrorText naming the call,
// the cause and the remedy (for a deformation text that does not compile,
// the function and the line of the application's text).
#include "gl_test.h"
#include "scoped_dir.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>
#include <surfquery/surfquery.hpp>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Three vertices of three floats each, so valid indices run from 0 to 2; the case with index 9
// relies on this.
const float kPositions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
const int kTriangle[] = {0, 1, 2};

// A deformation text whose line 4 names an undeclared variable.
const char* const kBrokenPreDeform = "VSDEFORM fPreVSDeform(VSDEFORM In)\n"
                                     "{\n"
                                     "    VSDEFORM Out = In;\n"
                                     "    Out.vPos.x += fUndeclared;\n"
                                     "    return Out;\n"
                                     "}\n";
// The same mistake on line 2 of a pixel deformation.
const char* const kBrokenPSDeform = "PSDEFORM fPSDeform(PSDEFORM In)\n"
                                    "{ PSDEFORM Out = In; Out.vColor0 = vMissing; return Out; }\n";

// A manager with depth and an attribute chosen, bound, and one triangle.
struct SCENE
{
    // Construct a SCENE only inside a test body, where the fixture has already made the GL context
    // current.
    CIntManager m;
    CIntObj* pObj = nullptr;
    // Leaves a complete, working scene, so that the one wrong argument of a case is the sole cause
    // of its refusal. The chain stops at the first step that fails, and Make then returns false.
    bool Make()
    {
        // Two kinds are chosen, which is why the cases that read results pass two buffers.
        const int kinds[] = {OUT_DEPTH, OUT_ATTR_RGBA, LIST_END};
        const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
        return m.m_bReady && m.SetOutputs(kinds) == 0 && m.SetInputBindings(bindings) == 0 &&
               m.CreateObject(&pObj, nullptr, nullptr) == 0 &&
               pObj->SetVertices(kPositions, nullptr, nullptr, 3) == 0 && pObj->SetTriangles(kTriangle, 1) == 0;
    }
};

// One refusal: the call that provokes it, the code it must return and the words its text must
// hold.
struct CASE
{
    const char* szName;
    // A std::function rather than a plain function pointer, because the geometry program case
    // captures the folder it reads from.
    std::function<int(SCENE&)> fnRefusal;
    int iCode;
    std::vector<std::string> words; ///< each must appear in the text; the first opens it
};

// Adds nothing to the GL fixture; it only gives these tests a suite name of their own.
class ErrorText : public GLTest
{
};

TEST_F(ErrorText, EachRefusalReturnsItsCodeAndSaysWhyInWords)
{
    // Declared ahead of the table because a case holds a reference to it, so it must live until
    // the last case has run.
    sqtest::ScopedDir broken;
    broken.Write("facen.glsl", "void main()\n{\n    gl_FragColor = vUndeclared;\n}\n");
    const CASE kCases[] = {
        {"null kind list",
         [](SCENE& S) { return S.m.SetOutputs(nullptr); },
         -1,
         {"SetOutputs returned -1: the kind list is null", "LIST_END"}},
        {"slot outside 0..3",
         [](SCENE& S)
         {
             // Only the slot is wrong here; the attribute is one the scene itself binds.
             const INPUTBINDING b[] = {{ATTR_COLOR0, 7}, {LIST_END, 0}};
             return S.m.SetInputBindings(b);
         },
         -1,
         {"SetInputBindings returned -1: a slot lies outside 0..3"}},
        {"repeated attribute",
         [](SCENE& S)
         {
             // The two slots differ and both are valid, so the repeated attribute is the only
             // ground for refusal.
             const INPUTBINDING b[] = {{ATTR_COLOR0, 1}, {ATTR_COLOR0, 2}, {LIST_END, 0}};
             return S.m.SetInputBindings(b);
         },
         -1,
         {"SetInputBindings returned -1: an attribute id is repeated"}},
        {"no place for the object",
         [](SCENE& S) { return S.m.CreateObject(nullptr, nullptr, nullptr); },
         -2,
         {"CreateObject returned -2: ppObj is null"}},
        {"destroy null",
         [](SCENE& S) { return S.m.DestroyObject(nullptr); },
         -3,
         {"DestroyObject returned -3: the object is not registered"}},
        {"query before any region",
         [](SCENE& S) { return S.m.RunQuery(); },
         -4,
         {"RunQuery returned -4: there is no pick projection yet", "call SetRegion"}},
        {"clip control not the default",
         [](SCENE& S)
         {
             // A region is set first, so that the missing pick projection, which gives -4 in the
             // case above, cannot be what stops the query.
             S.m.SetRegion(0, 0, 0, 0);
             glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
             const int iResult = S.m.RunQuery();
             // Clip control belongs to the GL context, which outlives this manager. Left at upper
             // left, it would make later queries fail with -6, so it is put back before the saved
             // result is returned.
             glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
             return iResult;
         },
         -6,
         {"RunQuery returned -6: the clip control is not the default", "glClipControl(GL_LOWER_LEFT"}},
        {"buffers of another size",
         [](SCENE& S)
         {
             // Room for four floats at each of 5 x 5 pixels, so the buffers do match the size that
             // is claimed. The claim is what disagrees with the 1 x 1 region, and both pointers
             // can share the storage because a refused call has nothing to deliver.
             std::vector<float> f(4 * 25);
             float* buffers[2] = {f.data(), f.data()};
             return S.m.GetResults(buffers, 5, 5);
         },
         -3,
         {"GetResults returned -3: the buffers are sized for 5 x 5 pixels, the region is 1 x 1", "GetRegion"}},
        {"null buffer",
         [](SCENE& S) { return S.m.GetResults(static_cast<float**>(nullptr)); },
         -1,
         {"GetResults returned -1: the buffer list"}},
        {"nothing requested",
         [](SCENE& S)
         {
             // Four floats for each of the two buffers, enough for the single pixel of the region.
             // The buffers are in order; what is lacking is an earlier RequestResults.
             float f[8];
             float* buffers[2] = {f, f + 4};
             return S.m.TryGetResults(buffers);
         },
         -1,
         {"TryGetResults returned -1: no request is pending", "RequestResults"}},
        {"singular projection",
         [](SCENE& S)
         {
             // All entries are finite, so this takes the singular half of the check.
             const float kZero[16] = {};
             return S.m.SetProjectionMatrix(kZero);
         },
         -1,
         {"SetProjectionMatrix returned -1: an entry is not finite or the matrix is singular"}},
        {"singular modelview",
         [](SCENE& S)
         {
             const float kZero[16] = {};
             return S.pObj->SetModelViewMatrix(kZero);
         },
         -1,
         {"SetModelViewMatrix returned -1: an entry is not finite or the matrix is singular"}},
        {"negative fitting radius",
         [](SCENE& S) { return S.pObj->SetFitScale(-1.0f); },
         -1,
         {"SetFitScale returned -1: the radius is negative or not finite"}},
        {"negative window height",
         [](SCENE& S) { return S.m.SetWindowHeight(-1); },
         -1,
         {"SetWindowHeight returned -1: the height is negative"}},
        {"no such shader folder",
         [](SCENE& S) { return S.m.SetShaderDirectory("/no/such/folder"); },
         -1,
         {"SetShaderDirectory returned -1: the path names no existing folder"}},
        {"broken geometry program",
         [&broken](SCENE& S)
         {
             S.m.SetShaderDirectory(broken.Dir().c_str());
             // The result is kept because the folder is reset before returning. That reset
             // succeeds and must not clear the text, which the loop reads only after the lambda
             // has returned.
             const int iResult = S.m.LoadGeometryPrograms();
             S.m.SetShaderDirectory(nullptr);
             return iResult;
         },
         -1,
         {"LoadGeometryPrograms returned -1: ", "facen.glsl", "line 3", "vUndeclared", "m_szGeometryLog"}},
        {"null positions",
         [](SCENE& S) { return S.pObj->SetVertices(nullptr, nullptr, nullptr, 3); },
         -1,
         {"SetVertices returned -1: the positions are null"}},
        {"no vertices",
         [](SCENE& S) { return S.pObj->SetVertices(kPositions, nullptr, nullptr, 0); },
         -1,
         {"SetVertices returned -1: the vertex count is not positive"}},
        {"index past the vertices",
         [](SCENE& S)
         {
             // Triangle 0 is valid and triangle 1 is 2, 1, 9. Its bad index is element 5 = 3 * 1 +
             // 2, which the text must report as corner 2 of triangle 1, both counted from zero.
             const int t[] = {0, 1, 2, 2, 1, 9};
             return S.pObj->SetTriangles(t, 2);
         },
         -1,
         {"SetTriangles returned -1: corner 2 of triangle 1 names vertex 9, outside 0..2"}},
        {"missing topology file",
         [](SCENE& S)
         {
             CIntObj* p = nullptr;
             // CreateObject accepts the path without complaint; the missing file surfaces only in
             // SetTriangles. If the preparation itself fails, the lambda returns 0, which differs
             // from the expected -3, so the case cannot pass by accident.
             if (S.m.CreateObject(&p, nullptr, "/no/such/topology.bin") != 0 ||
                 p->SetVertices(kPositions, nullptr, nullptr, 3) != 0)
                 return 0;
             return p->SetTriangles(kTriangle, 1);
         },
         -3,
         {"SetTriangles returned -3: the topology file \"/no/such/topology.bin\" is missing"}},
        {"pre-deformation that does not compile",
         [](SCENE& S) { return S.pObj->SetPreVSDeform(kBrokenPreDeform); },
         -1,
         {"SetPreVSDeform returned -1: fPreVSDeform does not compile: line 4 of its text", "fUndeclared",
          "correct line 4 of the text given to SetPreVSDeform"}},
        {"pixel deformation that does not compile",
         [](SCENE& S) { return S.pObj->SetPSDeform(kBrokenPSDeform); },
         -1,
         {"SetPSDeform returned -1: fPSDeform does not compile: line 2 of its text", "vMissing"}},
        {"bindings without an index slot while an object is registered",
         [](SCENE& S)
         {
             // The list is well formed, but it drops the slot 1 binding that the scene's
             // registered object needs.
             const INPUTBINDING b[] = {{ATTR_TEXCOORD0, 2}, {LIST_END, 0}};
             return S.m.SetInputBindings(b);
         },
         -1,
         {"SetInputBindings returned -1: no attribute is bound to slot 1", "SetInputBindings"}},
        {"bad component count",
         [](SCENE& S)
         {
             // Five floats back the claimed five components, leaving the count itself as the only
             // error.
             const float f[5] = {};
             return S.pObj->SetDeformParameter("g_fAmount", 5, 1, f);
         },
         -1,
         {"SetDeformParameter returned -1: the component count is not 1, 2, 3, 4, 9 or 16"}},
        {"null sampler name",
         [](SCENE& S) { return S.pObj->SetDeformTexture(nullptr, 1); },
         -1,
         {"SetDeformTexture returned -1: the sampler name is null"}},
        {"not a program",
         [](SCENE& S) { return S.pObj->ApplyDeformation(0); },
         -1,
         {"ApplyDeformation returned -1: the handle is not a linked program"}},
    };
    for (const CASE& C : kCases)
    {
        // A new manager for each case means an empty error text and default settings at the start.
        // State of the GL context is still shared between cases.
        SCENE S;
        // An assertion here ends the whole test, not just this case, since a scene that cannot be
        // made says nothing about refusals.
        ASSERT_TRUE(S.Make()) << C.szName;
        // The successful calls in Make must leave the text empty; otherwise a text found later
        // might not come from the refusal.
        EXPECT_STREQ(S.m.GetErrorText(), "") << C.szName;
        EXPECT_EQ(C.fnRefusal(S), C.iCode) << C.szName;
        const std::string text = S.m.GetErrorText();
        // rfind with position 0 tries a match only at the start, so a result of 0 means that the
        // text opens with the first words.
        EXPECT_EQ(text.rfind(C.words[0], 0), 0u) << C.szName << ": " << text;
        for (const std::string& w : C.words)
            EXPECT_NE(text.find(w), std::string::npos) << C.szName << ": no \"" << w << "\" in " << text;
        // The message is a full sentence whichever call wrote it, so it has to end in a full stop.
        EXPECT_EQ(text.back(), '.') << C.szName << ": " << text;
    }
}

// Both layers report through the same errorText, and the name that opens the text tells which one
// refused: a lower-case setTriangles for the wrapper's own check, an upper-case SetVertices for
// the call it forwards to.
TEST_F(ErrorText, TheFaceSaysWhyForItsOwnChecksAndForTheCallsBeneath)
{
    surfquery::Manager m;
    ASSERT_TRUE(m.ready());
    ASSERT_EQ(m.setOutputs({OUT_DEPTH}), 0);
    ASSERT_EQ(m.setInputBindings({{ATTR_COLOR0, 1}}), 0);
    surfquery::Object* pObj = nullptr;
    ASSERT_EQ(m.createObject(&pObj), 0);
    // The vector form has to get its number of triangles from the length. Four indices leave a
    // remainder of 1, so the wrapper refuses with its own text.
    EXPECT_EQ(pObj->setTriangles(std::vector<int>{0, 1, 2, 3}), -1);
    EXPECT_EQ(std::string(m.errorText()).rfind("setTriangles returned -1: the index count is not a multiple of 3", 0),
              0u)
        << m.errorText();
    // The pointer form takes an explicit count, and the null positions are refused by the
    // manager's object underneath, as the capital S in the expected text shows.
    EXPECT_EQ(pObj->setVertices(nullptr, nullptr, nullptr, 3), -1);
    EXPECT_EQ(std::string(m.errorText()).rfind("SetVertices returned -1: the positions are null", 0), 0u)
        << m.errorText();
    // A success leaves the last failure's text as it was.
    ASSERT_EQ(pObj->setVertices(std::vector<float>(kPositions, kPositions + 9)), 0);
    // The text therefore records the last failure and not the state of the last call. Callers must
    // look at the return code first and read the text only after a refusal.
    EXPECT_EQ(std::string(m.errorText()).rfind("SetVertices returned -1", 0), 0u) << m.errorText();
}
} // namespace

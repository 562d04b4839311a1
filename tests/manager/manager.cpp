// Manager lifecycle, capability check, output targets and readback.
#include "gl_test.h"
#include <surfquery/IntManager.h>
#include <surfquery/IntObj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Manager = GLTest;

// Shows what the constructor alone provides: the manager already owns a framebuffer object, but it
// has no target textures until SetOutputs is called. The region starts as 0, 0, 0, 0, and a
// readback with no targets succeeds even though the buffer list is null.
TEST_F(Manager, FreshManagerIsReadyWithFramebufferAndNoTargets)
{
    CIntManager m;
    ASSERT_TRUE(m.m_bReady);
    EXPECT_EQ(m.m_iNumTargets, 0);
    EXPECT_EQ(m.m_iNumGroups, 0);
    EXPECT_NE(m.m_uFramebuffer, 0u);
    // glGenFramebuffersEXT only reserves a name, and the object comes into being at its first
    // bind. A true answer here therefore shows that the constructor also bound it.
    EXPECT_TRUE(glIsFramebufferEXT(m.m_uFramebuffer));
    EXPECT_EQ(m.m_uTargets[0], 0u);
    EXPECT_GE(m.m_iMaxColorAttachments, 4);
    EXPECT_LE(m.m_iMaxColorAttachments, 16);
    int r[4] = {-1, -1, -1, -1};
    m.GetRegion(&r[0], &r[1], &r[2], &r[3]);
    // The OR is 0 only if all four values are 0. A value GetRegion left at -1 would turn the whole
    // result into -1.
    EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0);
    EXPECT_EQ(m.m_fNear, 0.0f) << "no plane set: the projection's own";
    EXPECT_EQ(m.m_fFar, 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m_eDrawBuffers[i], static_cast<GLenum>(GL_COLOR_ATTACHMENT0_EXT + i));
    EXPECT_EQ(m.GetResults(nullptr), 0) << "no targets: nothing to write";
    EXPECT_EQ(m.GetObjectCount(), 0);
}

// The names are copied out while the manager is alive, because its members are gone once the inner
// scope ends. OpenGL is then asked whether those names still exist.
TEST_F(Manager, DestructorReleasesTargetsAndFramebuffer)
{
    GLuint uFramebuffer = 0, uDepth = 0, uTarget = 0;
    {
        CIntManager m;
        const int kinds[] = {OUT_DEPTH, LIST_END};
        ASSERT_EQ(m.SetOutputs(kinds), 0);
        uFramebuffer = m.m_uFramebuffer;
        uDepth = m.m_uDepthBuffer;
        uTarget = m.m_uTargets[0];
        // Without this, the glIsTexture check after the scope could pass for a texture that never
        // existed.
        ASSERT_TRUE(glIsTexture(uTarget));
    }
    EXPECT_FALSE(glIsFramebufferEXT(uFramebuffer));
    EXPECT_FALSE(glIsRenderbufferEXT(uDepth));
    EXPECT_FALSE(glIsTexture(uTarget));
}

// The targets are filled by hand instead of by a query, so each float of the readback has a known
// value. This pins the layout: targets in order, four floats per texel, row 0 first, no gaps.
TEST_F(Manager, ReadbackLayoutRowZeroFirst)
{
    CIntManager m;
    const int kinds[] = {OUT_ATTR_RGBA, OUT_DEPTH, OUT_CUSTOM, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    // Both corners are inclusive: columns 10 to 13 and rows 20 to 21 make 4 x 2 texels, which is
    // 32 floats per target.
    ASSERT_EQ(m.SetRegion(10, 20, 13, 21), 0);
    ASSERT_EQ(m.m_iNumTargets, 3);
    // Fill each target with its texel number so the order is visible.
    std::vector<float> texels(4 * 2 * 4);
    for (int t = 0; t < m.m_iNumTargets; ++t)
    {
        // Float 5 of target 2 becomes 205. The ranges 0-31, 100-131 and 200-231 do not overlap, so
        // a swapped target, row or channel shows up as a wrong number.
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<float>(100 * t + static_cast<int>(i));
        glBindTexture(GL_TEXTURE_2D, m.m_uTargets[t]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 2, GL_RGBA, GL_FLOAT, texels.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const float kGuard = -12345.0f;
    // Each buffer has four guard floats after the 32 that are due, so a small overrun lands inside
    // the vector and can be detected.
    std::vector<std::vector<float>> out(3, std::vector<float>(32 + 4, kGuard));
    float* buffers[3] = {out[0].data(), out[1].data(), out[2].data()};
    // A hostile pack state must not change what lands in the buffers.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    // If the readback honoured these values, row 0 would start at texel 3 (float 12) and row 1 at
    // texel 7 + 3 = 10 (float 40), which is beyond the 36 floats of the buffer.
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 3);
    ASSERT_EQ(m.GetResults(buffers), 0);
    GLint iRowLength = -1;
    glGetIntegerv(GL_PACK_ROW_LENGTH, &iRowLength);
    EXPECT_EQ(iRowLength, 7) << "caller's pack state restored";
    // Pack state belongs to the context, not to the manager, so the OpenGL defaults are put back
    // by hand.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    for (int t = 0; t < 3; ++t)
    {
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(out[t][i], static_cast<float>(100 * t + i)) << "target " << t << " float " << i;
        for (int i = 32; i < 36; ++i)
            EXPECT_EQ(out[t][i], kGuard) << "wrote past width*height*4 floats";
    }
    // Each target needs a buffer, so one null entry refuses the whole call. Only a manager without
    // targets accepts a null list.
    float* withNull[3] = {out[0].data(), nullptr, out[2].data()};
    EXPECT_EQ(m.GetResults(withNull), -1);
}

// RequestResults and TryGetResults must deliver the same floats as GetResults, once per request,
// and a request must not outlive the region size it was made for.
TEST_F(Manager, NonBlockingReadbackEqualsGetResults)
{
    CIntManager m;
    const int kinds[] = {OUT_ATTR_RGBA, OUT_NORMAL, OUT_CUSTOM, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    // Columns 100 to 131 and rows 100 to 115, both inclusive, are 32 x 16 texels or 2048 floats
    // per target.
    ASSERT_EQ(m.SetRegion(100, 100, 131, 115), 0);
    const int n = 32 * 16 * 4;
    std::vector<float> texels(n);
    for (int t = 0; t < m.m_iNumTargets; ++t)
    {
        // At the same index, neighbouring targets differ by 500: float 3 is 1.5, 501.5 and 1001.5.
        // Multiples of one half this small are exact in a float, so the results can be compared
        // for equality.
        for (int i = 0; i < n; ++i)
            texels[i] = 0.5f * static_cast<float>(1000 * t + i);
        glBindTexture(GL_TEXTURE_2D, m.m_uTargets[t]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 32, 16, GL_RGBA, GL_FLOAT, texels.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // async starts at -1, which no texel holds, so a buffer that was never written cannot equal
    // sync.
    std::vector<std::vector<float>> sync(3, std::vector<float>(n)), async(3, std::vector<float>(n, -1.0f));
    float* syncBuffers[3] = {sync[0].data(), sync[1].data(), sync[2].data()};
    float* asyncBuffers[3] = {async[0].data(), async[1].data(), async[2].data()};
    ASSERT_EQ(m.m_iNumTargets, 3);
    EXPECT_EQ(m.TryGetResults(asyncBuffers), -1) << "nothing requested yet";
    ASSERT_EQ(m.GetResults(syncBuffers), 0);
    ASSERT_EQ(m.RequestResults(), 0);
    ASSERT_EQ(m.RequestResults(), 0) << "a second request supersedes the first";
    int iResult = 0;
    // 0 means the transfer is still pending, and any other answer ends the loop. The cap turns a
    // request that never completes into a failed test instead of a hang.
    for (int iTry = 0; iTry < 100000 && iResult == 0; ++iTry)
        iResult = m.TryGetResults(asyncBuffers);
    ASSERT_EQ(iResult, 1);
    EXPECT_EQ(async, sync);
    EXPECT_EQ(m.TryGetResults(asyncBuffers), -1) << "collected once";
    // A fresh request is needed here because the previous one was already collected. The region
    // then shrinks from 32 x 16 to 4 x 4.
    ASSERT_EQ(m.RequestResults(), 0);
    ASSERT_EQ(m.SetRegion(0, 0, 3, 3), 0);
    EXPECT_EQ(m.TryGetResults(asyncBuffers), -1) << "a size change drops the pending request";
    GLint iPack = -1;
    // With a pack buffer left bound, OpenGL would take the pointer of the caller's next pixel read
    // as an offset into that buffer.
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING_ARB, &iPack);
    EXPECT_EQ(iPack, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Manager, RegionSizeChangeRebuildsTargetsOfThatSize)
{
    CIntManager m;
    const int kinds[] = {OUT_DEPTH, OUT_CUSTOM, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    // The first four numbers are the request, the last four what GetRegion must report. A request
    // of -5 to 1000 is clamped to 0 to 599, and an inverted one such as 10, 10, 5, 5 collapses to
    // the single pixel 10, 10.
    struct
    {
        int x0, y0, x1, y1;
        int ex0, ey0, ex1, ey1;
    } cases[] = {
        {300, 300, 300, 300, 300, 300, 300, 300}, {-5, -5, 1000, 1000, 0, 0, 599, 599}, {10, 10, 5, 5, 10, 10, 10, 10},
        {10, 20, 13, 21, 10, 20, 13, 21},         {590, 5, 700, 40, 590, 5, 599, 40},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(m.SetRegion(c.x0, c.y0, c.x1, c.y1), 0);
        int r[4];
        m.GetRegion(&r[0], &r[1], &r[2], &r[3]);
        EXPECT_EQ(r[0], c.ex0);
        EXPECT_EQ(r[1], c.ey0);
        EXPECT_EQ(r[2], c.ex1);
        EXPECT_EQ(r[3], c.ey1);
        for (int t = 0; t < m.m_iNumTargets; ++t)
        {
            GLint w = 0, h = 0;
            glBindTexture(GL_TEXTURE_2D, m.m_uTargets[t]);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            EXPECT_EQ(w, c.ex1 - c.ex0 + 1);
            EXPECT_EQ(h, c.ey1 - c.ey0 + 1);
            // The draw textures hold the region from (m_iDrawX, m_iDrawY).
            glBindTexture(GL_TEXTURE_2D, m.m_uDrawTargets[t]);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            EXPECT_EQ(w, m.m_iDrawX + c.ex1 - c.ex0 + 1);
            EXPECT_EQ(h, m.m_iDrawY + c.ey1 - c.ey0 + 1);
        }
        // A side of 2 to 64 pixels is drawn across the tile edge at 64.
        auto Offset = [](int iSide) { return iSide >= 2 && iSide <= 64 ? 64 - iSide / 2 : 0; };
        // The region is centred on 64: a width of 4 gives offset 62 (columns 62 to 65) and a
        // height of 2 gives 63 (rows 63 and 64). Sides of 1 and 600 stay at offset 0.
        EXPECT_EQ(m.m_iDrawX, Offset(c.ex1 - c.ex0 + 1));
        EXPECT_EQ(m.m_iDrawY, Offset(c.ey1 - c.ey0 + 1));
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m.m_uDepthBuffer);
        GLint w = 0, h = 0;
        glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &w);
        glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT, &h);
        EXPECT_EQ(w, m.m_iDrawX + c.ex1 - c.ex0 + 1) << "the depth buffer matches the draw textures";
        EXPECT_EQ(h, m.m_iDrawY + c.ey1 - c.ey0 + 1);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Only a change of size may rebuild the textures. A mark written into the target before the move
// must still be there afterwards.
TEST_F(Manager, MovingARegionOfTheSameSizeKeepsTheTargets)
{
    CIntManager m;
    const int kinds[] = {OUT_ATTR_RGBA, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    ASSERT_EQ(m.SetRegion(5, 5, 5, 5), 0);
    // The four values differ and none is 0, so neither swapped channels nor the zeros that out
    // starts with can pass for the mark.
    const float kMark[4] = {7.0f, 8.0f, 9.0f, 10.0f};
    glBindTexture(GL_TEXTURE_2D, m.m_uTargets[0]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, kMark);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(m.SetRegion(200, 300, 200, 300), 0);
    float out[4] = {};
    float* buffers[1] = {out};
    ASSERT_EQ(m.GetResults(buffers), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], kMark[i]) << "the 1x1 target was rebuilt on a move";
}

// A region clamped to the viewport is smaller than the caller asked for:
// the sized readback refuses buffers sized for the request and writes
// nothing, and the vector form sizes its vectors from the stored region.
TEST_F(Manager, SizedReadbacksRefuseASizeMismatch)
{
    CIntManager m;
    const int kinds[] = {OUT_DEPTH, OUT_CUSTOM, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    ASSERT_EQ(m.SetRegion(590, 590, 609, 609), 0); // 20 x 20 asked, 10 x 10 stored
    ASSERT_EQ(m.m_iNumTargets, 2);
    std::vector<std::vector<float>> asked(2, std::vector<float>(20 * 20 * 4, -1.0f));
    float* buffers[2] = {asked[0].data(), asked[1].data()};
    const std::vector<std::vector<float>> untouched = asked;
    EXPECT_EQ(m.GetResults(buffers, 20, 20), -3);
    // One matching side is not enough: the width is right here, but the height is still the
    // requested one.
    EXPECT_EQ(m.GetResults(buffers, 10, 20), -3);
    EXPECT_EQ(asked, untouched);
    EXPECT_EQ(m.GetResults(buffers, 10, 10), 0);
    for (const std::vector<float>& target : asked)
        EXPECT_EQ(target[10 * 10 * 4], -1.0f) << "written past the region";

    // Both the number of vectors and their length start out wrong, so the call has to shrink 5 to
    // 2 and grow 3 to 400.
    std::vector<std::vector<float>> results(5, std::vector<float>(3, -1.0f));
    EXPECT_EQ(m.GetResults(results), 0);
    ASSERT_EQ(results.size(), 2u);
    for (int t = 0; t < 2; ++t)
    {
        ASSERT_EQ(results[t].size(), 10u * 10u * 4u);
        // std::equal takes its length from the first range, so the unwritten tail of the longer
        // asked buffer is not compared.
        EXPECT_TRUE(std::equal(results[t].begin(), results[t].end(), asked[t].begin())) << "target " << t;
    }
}

// Targets that cannot be made complete (here a group wider than the
// driver's draw buffers, which no layout of SetOutputs reaches) are refused
// before anything is replaced: a size change keeps the old region and
// targets.
TEST_F(Manager, TargetsThatCannotBeMadeCompleteChangeNothing)
{
    CIntManager m;
    const int kinds[] = {OUT_DEPTH, LIST_END};
    ASSERT_EQ(m.SetOutputs(kinds), 0);
    ASSERT_EQ(m.SetRegion(10, 10, 13, 13), 0);
    const GLuint uTarget = m.m_uTargets[0], uFramebuffer = m.m_uFramebuffer;
    GLint iDrawBuffers = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &iDrawBuffers);
    // The counts set below are one more than this limit, so they reach 16 at most, the number of
    // entries m_eDrawBuffers has been checked for.
    ASSERT_LT(iDrawBuffers, 16);
    // The members are edited directly to get a group that is too wide: with 8 draw buffers it
    // would claim 9 targets.
    m.m_Groups[0].iNumTargets = iDrawBuffers + 1;
    m.m_iNumTargets = iDrawBuffers + 1;
    EXPECT_EQ(m.CreateTargets(), -2);
    // The total is valid again but group 0 is still too wide, so the rebuild inside SetRegion has
    // to fail on the group.
    m.m_iNumTargets = 1;
    EXPECT_EQ(m.SetRegion(10, 10, 20, 20), -2);
    int r[4];
    m.GetRegion(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{10, 10, 13, 13}));
    EXPECT_EQ(m.m_uTargets[0], uTarget);
    EXPECT_EQ(m.m_uFramebuffer, uFramebuffer);
    EXPECT_TRUE(glIsTexture(uTarget));
    // With the group repaired, the same SetRegion call goes through, and only now is the old
    // texture deleted.
    m.m_Groups[0].iNumTargets = 1;
    EXPECT_EQ(m.SetRegion(10, 10, 20, 20), 0);
    EXPECT_FALSE(glIsTexture(uTarget));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Manager, ConfigurationCallsKeepTheCallersBindings)
{
    // Both bindings are real, nonzero names. A manager that merely unbound its own objects would
    // leave 0 behind and fail the comparison.
    GLuint uTexture = 0, uFramebuffer = 0;
    glGenTextures(1, &uTexture);
    glBindTexture(GL_TEXTURE_2D, uTexture);
    glGenFramebuffersEXT(1, &uFramebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, uFramebuffer);
    {
        CIntManager m;
        const int kinds[] = {OUT_DEPTH, LIST_END};
        ASSERT_EQ(m.SetOutputs(kinds), 0);
        ASSERT_EQ(m.SetRegion(0, 0, 9, 9), 0);
        GLint iTexture = 0, iFramebuffer = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &iTexture);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &iFramebuffer);
        EXPECT_EQ(static_cast<GLuint>(iTexture), uTexture);
        EXPECT_EQ(static_cast<GLuint>(iFramebuffer), uFramebuffer);
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &uFramebuffer);
    glDeleteTextures(1, &uTexture);
}

// ---- a manager that is not ready --------------------------------------
// Each check runs in a fresh process (death-test style "threadsafe"), so
// that the context and the environment are the child's own.

// Returns a bit per not-ready answer that differs from the table.
int NotReadyAnswers(CIntManager& m)
{
    // The position of a check call decides its bit, counted from 0: if only SetRegion, the second
    // check, answers wrongly, the result is 2. Inserting a check in the middle renumbers those
    // after it.
    int iFailed = 0, iBit = 0;
    auto check = [&](bool b)
    {
        iFailed |= b ? 0 : (1 << iBit);
        ++iBit;
    };
    check(!m.m_bReady);
    check(m.SetRegion(1, 1, 2, 2) == -3);
    int r[4] = {7, 7, 7, 7};
    m.GetRegion(&r[0], &r[1], &r[2], &r[3]);
    check(r[0] == 7 && r[1] == 7 && r[2] == 7 && r[3] == 7);
    // Not a real object, just a recognisable non-null address that is never dereferenced here. It
    // shows that a refused CreateObject leaves the caller's pointer alone.
    CIntObj* pObj = reinterpret_cast<CIntObj*>(&r[0]);
    check(m.CreateObject(&pObj, nullptr, nullptr) == -4 && pObj == reinterpret_cast<CIntObj*>(&r[0]));
    check(m.DestroyObject(nullptr) == -4);
    check(m.GetObjectCount() == -1);
    CIntObj* list[1] = {pObj};
    m.GetObjects(list);
    // GetObjects returns nothing, so the untouched entry is the only sign that it did nothing.
    check(list[0] == pObj);
    check(m.RunQuery() == -3);
    float f[4] = {3, 3, 3, 3};
    float* buffers[1] = {f};
    check(m.GetResults(buffers) == -2 && f[0] == 3);
    check(m.CreateTargets() == -1);
    check(m.DeleteTargets() == -1);
    check(m.Render() == -3);
    const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    check(m.SetProjectionMatrix(kIdentity) == -3 && !m.m_bProjection);
    const int kinds[] = {OUT_DEPTH, LIST_END};
    // A refusal must also leave the state alone: no target is counted and the kind is not marked
    // as requested.
    check(m.SetOutputs(kinds) == -1 && m.m_iNumTargets == 0 && !m.m_bOutputs[OUT_DEPTH]);
    const INPUTBINDING bindings[] = {{ATTR_COLOR0, 1}, {LIST_END, 0}};
    // This has to stay the last refused call, because ConstructAndExit reads GetErrorText
    // afterwards and expects it to name SetInputBindings.
    check(m.SetInputBindings(bindings) == -1 && m.m_pBindings == nullptr);
    return iFailed;
}

// Constructs a manager with stderr captured; exits with 0 when stderr holds
// one line "surfquery: ...cause...; remedy" that GetErrorText repeats, every
// not-ready answer is right and a refusal names its call and that cause.
// Otherwise exits with 1 and says on stderr what differed.
[[noreturn]] void ConstructAndExit(const std::string& cause)
{
    // Capturing starts before the constructor runs, since that is what prints the message. It ends
    // before NotReadyAnswers, so text from the refused calls cannot mix with it.
    testing::internal::CaptureStderr();
    int iFailed;
    std::string err, text, refusal;
    {
        // std::exit does not destroy local objects. The inner scope makes the destructor of a
        // manager that is not ready run as well, before the process ends.
        CIntManager m;
        err = testing::internal::GetCapturedStderr();
        text = m.GetErrorText();
        iFailed = NotReadyAnswers(m);
        refusal = m.GetErrorText();
    }
    // rfind from position 0 is a prefix test, and a first newline at the last position means
    // exactly one line. For empty output both newline values are npos, so it is the prefix test
    // that rejects it.
    const bool bMessage =
        err.rfind("surfquery: " + cause + "; ", 0) == 0 && err.find('\n') == err.size() - 1 && err == text + "\n";
    const bool bRefusal = refusal.rfind("SetInputBindings returned -1: the manager is not ready (", 0) == 0;
    if (iFailed != 0 || !bMessage || !bRefusal)
    {
        std::fprintf(stderr, "answers %x, message \"%s\", refusal \"%s\"\n", iFailed, err.c_str(), refusal.c_str());
        std::exit(1);
    }
    std::exit(0);
}

// Derives from the plain gtest fixture instead of GLTest, because each child decides for itself
// whether a context is made.
class NotReady : public ::testing::Test
{
protected:
    // The threadsafe style starts the test program again and runs this test up to its EXPECT_EXIT,
    // so the style must be set before that statement is reached.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(NotReady, WithoutAContextGlewInitFailsWithItsMessage)
{
    auto child = []
    {
        // No context is ever made in this process: glewInit fails.
        const GLenum eCode = glewInit();
        // 100 means that glewInit unexpectedly succeeded, which keeps this case apart from the 1
        // that ConstructAndExit uses for a wrong message or answer.
        if (eCode == GLEW_OK)
            std::exit(100);
        // The expected cause is built from GLEW's own text for the code, so the test does not
        // depend on how GLEW words it.
        ConstructAndExit(std::string("no OpenGL context is current (GLEW: ") +
                         reinterpret_cast<const char*>(glewGetErrorString(eCode)) + ")");
    };
    // The empty pattern matches whatever the child prints, so the exit code alone decides.
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST_F(NotReady, WithoutFragmentShadersTheDriverIsRefused)
{
    auto child = []
    {
        // Mesa reads this variable when a context is created, so it must be set before
        // EnsureContext. The leading minus removes the extension from those the driver reports.
        setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_shader", 1);
        if (!sqtest::EnsureContext())
            std::exit(101);
        // A context exists in this child, so the message must name the absent extension and not
        // the absent context.
        ConstructAndExit("Driver does not support OpenGL Shading Language (GL_ARB_fragment_shader is missing)");
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}
} // namespace

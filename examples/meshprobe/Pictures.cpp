// meshprobe: query results rearranged per kind, drawn as images and reported as text.
#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Rows follow the numeric order of the output kinds, the same order KindName uses, so a new or
// moved kind has to change both tables. Slots without a name are null pointers: a row needs at
// least as many names as the kind has channels, because PixelReport prints one per channel. The
// empty row belongs to the custom kind, whose channel count stays 0 in ExtractFields.
const char* const kChannelNames[OUT_NUM_KINDS][8] = {
    {"depth"},
    {"r", "g"},
    {"tangent.x", "tangent.y", "tangent.z", "binormal.x", "binormal.y", "binormal.z"},
    {"r", "g", "b", "a"},
    {},
    {"x", "y", "z"},
    {"dir1.x", "dir1.y", "dir1.z", "k1", "dir2.x", "dir2.y", "dir2.z", "k2"},
    {"e", "f", "g"},
    {"a", "b", "c", "d"}};

float Length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Title, bar and range labels at the bottom left; bar(t) gives the colour at
// t in [0, 1] along the bar. Skipped when the image is too small to hold it.
template <class BAR>
void DrawLegend(IMAGE& img, const std::string& szTitle, const std::string& szLeft, const std::string& szMid,
                const std::string& szRight, const PICTURESTYLE& style, BAR bar)
{
    // Every legend measure scales with s. At 400 pixels wide s is 2, so the bar is 220 by 12 with
    // a margin of 12, and the image must be at least 244 wide (more for a long title) and 80 high.
    const int s = img.iWidth >= 400 ? 2 : 1;
    const int iBarW = 110 * s, iBarH = 6 * s, x = 6 * s;
    const int iNeeded = std::max(iBarW, TextWidth(szTitle, s)) + 2 * x;
    if (img.iWidth < iNeeded || img.iHeight < 40 * s)
        return;
    // Positions count up from the bottom edge. With s = 1 and a height of 100 the title starts at
    // row 70, the bar at 79 and the labels at 87.
    const int yTitle = img.iHeight - 30 * s, yBar = yTitle + 9 * s, yLabels = yBar + iBarH + 2 * s;
    // A backing panel keeps the legend legible where the surface reaches it.
    for (int j = yTitle - 3 * s; j < img.iHeight; ++j)
        for (int i = 0; i < iNeeded; ++i)
            img.Blend(i, j, style.ucBackground, 0.8f);
    DrawText(img, x, yTitle, szTitle, s, style.ucText);
    for (int i = 0; i < iBarW; ++i)
    {
        unsigned char c[3];
        // Sampling at column centres keeps t strictly between 0 and 1.
        bar((i + 0.5f) / iBarW, c);
        for (int j = 0; j < iBarH; ++j)
            img.Set(x + i, yBar + j, c);
    }
    DrawText(img, x, yLabels, szLeft, s, style.ucText);
    if (!szMid.empty())
        DrawText(img, x + iBarW / 2 - TextWidth(szMid, s) / 2, yLabels, szMid, s, style.ucText);
    DrawText(img, x + iBarW - TextWidth(szRight, s), yLabels, szRight, s, style.ucText);
}
} // namespace

const char* KindName(int iKind)
{
    static const char* const kNames[OUT_NUM_KINDS] = {"depth",  "attr_rg",   "tangents", "attr_rgba", "custom",
                                                      "normal", "curvature", "tensor2",  "tensor3"};
    return iKind >= 0 && iKind < OUT_NUM_KINDS ? kNames[iKind] : "?";
}

// Each target must hold w * h * 4 floats, and pLayout one record per output kind. Coverage is
// taken over every target first, whichever kinds are enabled; then each kind's channels are
// gathered into one tightly interleaved array.
QUERYFIELD ExtractFields(const std::vector<std::vector<float>>& vTargets, const OUTPUTLAYOUT* pLayout, int w, int h,
                         int x0, int y0)
{
    QUERYFIELD f;
    f.iWidth = w;
    f.iHeight = h;
    f.iX0 = x0;
    f.iY0 = y0;
    const size_t n = static_cast<size_t>(w) * h;
    f.vCovered.assign(n, 0);
    // Row j of the field (from the top) is row h - 1 - j of the readback.
    for (const std::vector<float>& vTarget : vTargets)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
            {
                // The vertical flip happens in this index. With w = 4, h = 3, pixel (1, 0) reads
                // texel 2 * 4 + 1 = 9, which starts at float 36. A NaN compares unequal to 0 and
                // so counts as covered.
                const float* p = &vTarget[(static_cast<size_t>(h - 1 - j) * w + i) * 4];
                if (p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f || p[3] != 0.0f)
                    f.vCovered[static_cast<size_t>(j) * w + i] = 1;
            }
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        const OUTPUTLAYOUT& lay = pLayout[k];
        // A skipped kind keeps a channel count of 0 and an empty array; HeadlightShade and
        // PixelReport test that count before they read.
        if (!lay.bEnabled || k == OUT_CUSTOM || lay.iNumChannels <= 0)
            continue;
        const int c = lay.iNumChannels;
        f.iChannels[k] = c;
        f.vKinds[k].resize(n * c);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                for (int ch = 0; ch < c; ++ch)
                {
                    // Target and channel are looked up per component, so one kind may be spread
                    // over several targets.
                    const std::vector<float>& vTarget = vTargets[lay.iTarget[ch]];
                    f.vKinds[k][(static_cast<size_t>(j) * w + i) * c + ch] =
                        vTarget[(static_cast<size_t>(h - 1 - j) * w + i) * 4 + lay.iChannel[ch]];
                }
    }
    return f;
}

IMAGE DepthImage(const QUERYFIELD& f, const PICTURESTYLE& style)
{
    IMAGE img(f.iWidth, f.iHeight, style.ucBackground);
    // The range starts inverted. If no pixel is covered, hi stays below lo and the legend is left
    // out.
    float lo = 1.0f, hi = 0.0f;
    for (int j = 0; j < f.iHeight; ++j)
        for (int i = 0; i < f.iWidth; ++i)
            if (f.Covered(i, j))
            {
                lo = std::min(lo, f.At(OUT_DEPTH, i, j)[0]);
                hi = std::max(hi, f.At(OUT_DEPTH, i, j)[0]);
            }
    // A single constant depth would give a span of 0; dividing by 1 instead paints it in the
    // lightest grey.
    const float fSpan = hi > lo ? hi - lo : 1.0f;
    // The ramp runs from 0.92 at the nearest depth to 0.17 at the farthest. For a range of 0.4 to
    // 0.8, depth 0.6 gives t = 0.5 and grey 0.545.
    auto grey = [](float t, unsigned char c[3]) { c[0] = c[1] = c[2] = ToByte(0.92f - 0.75f * t); };
    for (int j = 0; j < f.iHeight; ++j)
        for (int i = 0; i < f.iWidth; ++i)
            if (f.Covered(i, j))
            {
                unsigned char c[3];
                grey((f.At(OUT_DEPTH, i, j)[0] - lo) / fSpan, c);
                img.Set(i, j, c);
            }
    if (hi >= lo)
        DrawLegend(img, "WINDOW DEPTH", FormatNumber(lo), "", FormatNumber(hi), style, grey);
    return img;
}

IMAGE VectorImage(const QUERYFIELD& f, int iKind, int iFirst, const PICTURESTYLE& style)
{
    IMAGE img(f.iWidth, f.iHeight, style.ucBackground);
    for (int j = 0; j < f.iHeight; ++j)
        for (int i = 0; i < f.iWidth; ++i)
            if (f.Covered(i, j))
            {
                // For the tangents kind, iFirst = 0 selects the tangent and 3 the binormal. The
                // kind must be selected and have at least iFirst + 3 channels.
                const float* v = f.At(iKind, i, j) + iFirst;
                const unsigned char c[3] = {ToByte(0.5f + 0.5f * v[0]), ToByte(0.5f + 0.5f * v[1]),
                                            ToByte(0.5f + 0.5f * v[2])};
                img.Set(i, j, c);
            }
    return img;
}

float RobustRange(const QUERYFIELD& f, const std::vector<float>& vValues, float fPercentile)
{
    std::vector<float> vAbs;
    // Non-finite values are left out because a NaN would break the ordering that nth_element
    // relies on.
    for (size_t p = 0; p < vValues.size(); ++p)
        if (f.vCovered[p] && std::isfinite(vValues[p]))
            vAbs.push_back(std::fabs(vValues[p]));
    if (vAbs.empty())
        return 1.0f;
    // Rounds to the nearest rank: 101 values at 0.98 give index 98. The minimum keeps a percentile
    // above 1 inside the array.
    const size_t k = std::min(vAbs.size() - 1, static_cast<size_t>(fPercentile * (vAbs.size() - 1) + 0.5f));
    // A partial ordering is enough, since just the element at rank k is read.
    std::nth_element(vAbs.begin(), vAbs.begin() + k, vAbs.end());
    // The result is used as a divisor in ScalarImage, so a range of 0 is replaced by 1.
    return vAbs[k] > 0.0f ? vAbs[k] : 1.0f;
}

IMAGE ScalarImage(const QUERYFIELD& f, const std::vector<float>& vValues, const std::vector<float>& vShade,
                  const std::string& szTitle, const PICTURESTYLE& style, float* pRange)
{
    IMAGE img(f.iWidth, f.iHeight, style.ucBackground);
    const float r = RobustRange(f, vValues, style.fPercentile);
    for (int j = 0; j < f.iHeight; ++j)
        for (int i = 0; i < f.iWidth; ++i)
        {
            const size_t p = static_cast<size_t>(j) * f.iWidth + i;
            if (!f.vCovered[p])
                continue;
            unsigned char c[3];
            // Values beyond the percentile give a quotient outside [-1, 1], which is passed on
            // without a clamp here.
            DivergingColour(vValues[p] / r, c);
            if (!vShade.empty())
                for (int k = 0; k < 3; ++k)
                    c[k] = static_cast<unsigned char>(std::lround(c[k] * (0.45f + 0.55f * vShade[p])));
            img.Set(i, j, c);
        }
    // The bar position is mapped from [0, 1] to [-1, 1], so zero lies under the middle label. The
    // legend shows the colours unshaded.
    DrawLegend(img, szTitle, FormatNumber(-r), "0", "+" + FormatNumber(r), style,
               [](float t, unsigned char c[3]) { DivergingColour(2.0f * t - 1.0f, c); });
    if (pRange != nullptr)
        *pRange = r;
    return img;
}

std::vector<float> HeadlightShade(const QUERYFIELD& f, const CAMERA& cam)
{
    std::vector<float> vShade;
    // An empty result tells ScalarImage to leave its colours undarkened and DirectionsImage to use
    // a flat grey.
    if (f.iChannels[OUT_NORMAL] == 0)
        return vShade;
    vShade.assign(f.vCovered.size(), 0.0f);
    for (size_t p = 0; p < vShade.size(); ++p)
    {
        const float* n = &f.vKinds[OUT_NORMAL][p * 3];
        // Eye-space z of the normal: third row of the modelview's rotation.
        const float z = cam.fModelView[2] * n[0] + cam.fModelView[6] * n[1] + cam.fModelView[10] * n[2];
        const float l = Length3(n);
        // Dividing by the length makes the shade independent of the normal's scale, and the
        // absolute value lights both sides alike. A unit normal with eye-space z of -0.5 gives
        // 0.6. A zero normal, as at uncovered pixels, gives 0 and avoids the division.
        vShade[p] = l > 0.0f ? 0.2f + 0.8f * std::fabs(z) / l : 0.0f;
    }
    return vShade;
}

// Works in two passes: a grey base for every covered pixel, then strokes on a coarser grid. For
// each direction, the surface point is moved a little in space and projected again; the resulting
// screen offset sets the stroke's angle and length.
IMAGE DirectionsImage(const QUERYFIELD& f, const CAMERA& cam, const std::vector<float>& vShade,
                      const PICTURESTYLE& style)
{
    IMAGE img(f.iWidth, f.iHeight, style.ucBackground);
    for (size_t p = 0; p < f.vCovered.size(); ++p)
        if (f.vCovered[p])
        {
            const unsigned char g = ToByte(vShade.empty() ? 0.4f : 0.08f + 0.5f * vShade[p]);
            const unsigned char c[3] = {g, g, g};
            img.Set(static_cast<int>(p % f.iWidth), static_cast<int>(p / f.iWidth), c);
        }
    static const unsigned char kColours[2][3] = {{255, 140, 30}, {70, 220, 255}};
    // The lower bound also keeps the loop step positive. A stroke reaches at most 0.4 of the
    // spacing to either side, 5.6 pixels at the default 14, so the centre lines of neighbouring
    // strokes don't meet.
    const int s = std::max(4, style.iStrokeStep);
    const float fHalf = 0.4f * s;
    for (int j = s / 2; j < f.iHeight; j += s)
        for (int i = s / 2; i < f.iWidth; i += s)
        {
            if (!f.Covered(i, j))
                continue;
            // The camera works in whole-window coordinates, so the region's offset is added, plus
            // half a pixel to hit the centre.
            const float win[3] = {f.iX0 + i + 0.5f, f.iY0 + j + 0.5f, f.At(OUT_DEPTH, i, j)[0]};
            float p[3], q[3], w[3];
            UnprojectPoint(cam, win, p);
            for (int d = 0; d < 2; ++d)
            {
                // The eight curvature channels are two groups of direction and curvature value, so
                // the second direction starts at channel 4.
                const float* dir = f.At(OUT_CURVATURE, i, j) + 4 * d;
                const float l = Length3(dir);
                // Written as a negated comparison so that a NaN length is skipped along with a
                // zero one.
                if (!(l > 0.0f))
                    continue;
                // A step along the direction small against the view distance.
                const float e = 1e-3f * cam.fRadius / l;
                for (int k = 0; k < 3; ++k)
                    q[k] = p[k] + e * dir[k];
                if (!ProjectPoint(cam, q, w))
                    continue;
                float dx = w[0] - win[0], dy = w[1] - win[1];
                // Full length for a direction across the view; its screen
                // length relative to a unit step across the view otherwise.
                const float fFull = 1e-3f * cam.fRadius * cam.iHeight /
                                    (2.0f * std::tan(cam.fFovY * 3.14159265f / 360.0f) *
                                     std::max(1e-6f, std::fabs((cam.fModelView[2] * p[0] + cam.fModelView[6] * p[1] +
                                                                cam.fModelView[10] * p[2] + cam.fModelView[14]))));
                const float fLen = std::sqrt(dx * dx + dy * dy);
                // A direction pointing almost straight at the viewer hardly moves on screen; its
                // angle would be noise and the division below would blow up.
                if (!(fLen > 1e-6f))
                    continue;
                // If the step moved 0.1 pixel where 0.2 is full length, a half stroke of 5.6
                // shrinks to 2.8. The cap at 1 stops perspective from stretching a stroke past its
                // grid cell.
                const float fScale = fHalf * std::min(1.0f, fLen / fFull) / fLen;
                dx *= fScale;
                dy *= fScale;
                // The image starts at the region's corner, so the window offset is not added here.
                const float cx = i + 0.5f, cy = j + 0.5f;
                DrawLine(img, cx - dx, cy - dy, cx + dx, cy + dy, s >= 12 ? 2.0f : 1.4f, kColours[d]);
            }
        }
    return img;
}

// The kind must be selected and c below its channel count, as neither is checked. Uncovered pixels
// come out as 0.
std::vector<float> Channel(const QUERYFIELD& f, int iKind, int c)
{
    std::vector<float> v(f.vCovered.size(), 0.0f);
    for (size_t p = 0; p < v.size(); ++p)
        v[p] = f.vKinds[iKind][p * f.iChannels[iKind] + c];
    return v;
}

std::vector<float> MeanCurvature(const QUERYFIELD& f)
{
    // Channels 3 and 7 hold k1 and k2. For k1 = 2 and k2 = -1 the mean is 0.5.
    std::vector<float> v = Channel(f, OUT_CURVATURE, 3), k2 = Channel(f, OUT_CURVATURE, 7);
    for (size_t p = 0; p < v.size(); ++p)
        v[p] = 0.5f * (v[p] + k2[p]);
    return v;
}

std::vector<float> GaussianCurvature(const QUERYFIELD& f)
{
    std::vector<float> v = Channel(f, OUT_CURVATURE, 3), k2 = Channel(f, OUT_CURVATURE, 7);
    // The sign tells the shape: k1 = 2 and k2 = -1 give -2, a saddle, while equal signs give a
    // positive value.
    for (size_t p = 0; p < v.size(); ++p)
        v[p] *= k2[p];
    return v;
}

std::string PixelReport(const QUERYFIELD& f, const OUTPUTLAYOUT* pLayout, const bool* pbKinds, int i, int j)
{
    std::string s;
    char szLine[160];
    // The heading shows the window pixel, while i and j index the field. The bounded print cuts
    // off a line that would exceed the buffer.
    std::snprintf(szLine, sizeof(szLine), "pixel (%d, %d): %s\n", f.iX0 + i, f.iY0 + j,
                  f.Covered(i, j) ? "covered" : "not covered (every channel 0)");
    s += szLine;
    static const char kRGBA[] = "RGBA";
    for (int k = 0; k < OUT_NUM_KINDS; ++k)
    {
        if (f.iChannels[k] == 0 || !pbKinds[k])
            continue;
        const float* v = f.At(k, i, j);
        for (int c = 0; c < f.iChannels[k]; ++c)
        {
            // Masking the channel with 3 keeps the letter lookup within the four RGBA names.
            std::snprintf(szLine, sizeof(szLine), "  %-9s %-10s = %-13.7g (target %d, channel %d %c)\n", KindName(k),
                          kChannelNames[k][c], v[c], pLayout[k].iTarget[c], pLayout[k].iChannel[c],
                          kRGBA[pLayout[k].iChannel[c] & 3]);
            s += szLine;
        }
        // Kinds without derived figures leave through the final continue; otherwise the last
        // channel line, still in the buffer, would be appended a second time.
        if (k == OUT_NORMAL)
            std::snprintf(szLine, sizeof(szLine), "  normal    |n| = %.6f\n", Length3(v));
        else if (k == OUT_TANGENTS)
            std::snprintf(szLine, sizeof(szLine), "  tangents  |t| = %.6f  |b| = %.6f\n", Length3(v), Length3(v + 3));
        else if (k == OUT_CURVATURE)
            std::snprintf(szLine, sizeof(szLine), "  curvature H = (k1 + k2) / 2 = %.7g  K = k1 k2 = %.7g\n",
                          0.5 * (v[3] + v[7]), static_cast<double>(v[3]) * v[7]);
        else
            continue;
        s += szLine;
    }
    return s;
}

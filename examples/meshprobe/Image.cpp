// meshprobe: pixel drawing, the diverging colour map, the 5 x 7 font and PNG output.
#include "Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

// Draws text and lines into an RGB image in memory, maps values to colours and saves the image as
// PNG. The constructor fills the image with bg; after that DrawText writes through IMAGE::Set and
// DrawLine through IMAGE::Blend, which both ignore positions outside the image, so drawing may run
// over an edge. Pixel (x, y) starts at byte 3 * (y * iWidth + x). WritePng encodes the whole
// picture in memory before it creates a file.
IMAGE::IMAGE(int w, int h, const unsigned char bg[3]) : iWidth(w), iHeight(h), vRGB(static_cast<size_t>(w) * h * 3)
{
    for (size_t i = 0; i < vRGB.size(); i += 3)
        std::memcpy(&vRGB[i], bg, 3);
}

void IMAGE::Set(int x, int y, const unsigned char c[3])
{
    if (x >= 0 && y >= 0 && x < iWidth && y < iHeight)
        std::memcpy(&vRGB[3 * (static_cast<size_t>(y) * iWidth + x)], c, 3);
}

void IMAGE::Blend(int x, int y, const unsigned char c[3], float a)
{
    // Written as !(a > 0) so that a NaN weight is rejected together with zero and negative ones.
    if (x < 0 || y < 0 || x >= iWidth || y >= iHeight || !(a > 0.0f))
        return;
    a = std::min(a, 1.0f);
    unsigned char* p = &vRGB[3 * (static_cast<size_t>(y) * iWidth + x)];
    // With a at most 1 the result lies between the old and the new value, so it fits a byte: 100
    // blended with 200 at 0.25 gives 125.
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<unsigned char>(std::lround(p[k] + a * (c[k] - p[k])));
}

unsigned char ToByte(float f)
{
    // The negated test also sends NaN to 0; the upper test below catches infinity before the
    // rounding.
    if (!(f > 0.0f))
        return 0;
    if (f >= 1.0f)
        return 255;
    return static_cast<unsigned char>(std::lround(f * 255.0f));
}

void DivergingColour(float t, unsigned char out[3])
{
    // Blue (59, 76, 192) .. light grey (221, 221, 221) .. red (180, 4, 38),
    // interpolated through two intermediate stops on each side so the ramp
    // stays bright near zero and saturated at the ends.
    static const float kStops[7][3] = {{40, 60, 170},   {90, 130, 225}, {170, 200, 245}, {225, 225, 225},
                                       {245, 185, 160}, {220, 90, 70},  {165, 15, 35}};
    // Only NaN differs from itself; it gets the neutral middle colour.
    if (!(t == t))
        t = 0.0f;
    // Spreads [-1, 1] over the six intervals between the seven stops: t = 0.5 gives s = 4.5,
    // halfway between stops 4 and 5. At t = 1, s is 6, and the limit of 5 on i keeps stop i + 1
    // inside the table, with f = 1 selecting the last stop.
    const float s = (std::max(-1.0f, std::min(1.0f, t)) + 1.0f) * 3.0f;
    const int i = std::min(5, static_cast<int>(s));
    const float f = s - i;
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<unsigned char>(std::lround(kStops[i][k] + f * (kStops[i + 1][k] - kStops[i][k])));
}

namespace
{
// One character as seven rows of five cells, where '#' is a set dot. DrawText reads five cells
// from each row without checking its length.
struct GLYPH
{
    char c;
    const char* rows[7];
};

// The '?' entry must stay last, since FindGlyph falls back to the final entry. New characters go
// before it.
const GLYPH kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'|', {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'?', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}},
};

const GLYPH& FindGlyph(char c)
{
    // The table holds capitals only, so lower-case letters are folded before the search.
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (const GLYPH& g : kFont)
        if (g.c == c)
            return g;
    return kFont[sizeof(kFont) / sizeof(kFont[0]) - 1];
}

// Distance from (px, py) to the segment (x0, y0)-(x1, y1).
float SegmentDistance(float px, float py, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
    // A segment of zero length has no direction; t = 0 then measures the distance to its single
    // point.
    float t = l2 > 0.0f ? ((px - x0) * dx + (py - y0) * dy) / l2 : 0.0f;
    // Limiting t to the segment makes the distance circular around both end points, which gives
    // drawn lines round ends.
    t = std::max(0.0f, std::min(1.0f, t));
    const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

void WriteToVector(void* pContext, void* pData, int iSize)
{
    // The encoder passes back the context pointer given to it, here the output vector. Appending
    // keeps the result right even if the data arrives in several pieces.
    auto* pOut = static_cast<std::vector<unsigned char>*>(pContext);
    const auto* p = static_cast<const unsigned char*>(pData);
    pOut->insert(pOut->end(), p, p + iSize);
}
} // namespace

int TextWidth(const std::string& szText, int iScale)
{
    // Each character advances 6 dots, 5 for the glyph and 1 for the gap, and the gap after the
    // last one is taken off. Two characters at scale 2 take 24 - 2 = 22 pixels.
    return szText.empty() ? 0 : static_cast<int>(szText.size()) * 6 * iScale - iScale;
}

void DrawText(IMAGE& img, int x, int y, const std::string& szText, int iScale, const unsigned char c[3])
{
    for (size_t i = 0; i < szText.size(); ++i)
    {
        const GLYPH& g = FindGlyph(szText[i]);
        // The advance must match the one in TextWidth, or text placed by its measured width would
        // be off.
        const int x0 = x + static_cast<int>(i) * 6 * iScale;
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (g.rows[r][col] == '#')
                    for (int dy = 0; dy < iScale; ++dy)
                        for (int dx = 0; dx < iScale; ++dx)
                            img.Set(x0 + col * iScale + dx, y + r * iScale + dy, c);
    }
}

void DrawLine(IMAGE& img, float x0, float y0, float x1, float y1, float fWidth, const unsigned char c[3])
{
    const float h = 0.5f * fWidth;
    // The box reaches one pixel beyond the half-width so that the soft edge is included. floor is
    // needed because a plain cast would round negative values towards zero.
    const int xa = static_cast<int>(std::floor(std::min(x0, x1) - h - 1)),
              xb = static_cast<int>(std::max(x0, x1) + h + 1);
    const int ya = static_cast<int>(std::floor(std::min(y0, y1) - h - 1)),
              yb = static_cast<int>(std::max(y0, y1) + h + 1);
    for (int y = std::max(ya, 0); y <= std::min(yb, img.iHeight - 1); ++y)
        for (int x = std::max(xa, 0); x <= std::min(xb, img.iWidth - 1); ++x)
        {
            // Distances are measured from the pixel centre, hence the offset of 0.5.
            const float d = SegmentDistance(x + 0.5f, y + 0.5f, x0, y0, x1, y1);
            // The weight falls from 1 to 0 across one pixel at the line's edge. For width 2 it is
            // 1 up to a distance of 0.5, one half at 1 and 0 from 1.5 on; Blend limits values
            // above 1.
            img.Blend(x, y, c, h + 0.5f - d);
        }
}

std::string FormatNumber(double v)
{
    char szBuf[32];
    // Three significant digits: 0.12345 becomes 0.123 and 1234.5 becomes 1.23e+03.
    std::snprintf(szBuf, sizeof(szBuf), "%.3g", v);
    return szBuf;
}

bool WritePng(const IMAGE& img, const std::string& szPath, std::string& szError)
{
    std::vector<unsigned char> vPng;
    // The size test comes first, so an empty image never reaches the encoder. The last argument is
    // the length of a row in bytes.
    if (img.iWidth <= 0 || img.iHeight <= 0 ||
        !stbi_write_png_to_func(WriteToVector, &vPng, img.iWidth, img.iHeight, 3, img.vRGB.data(), img.iWidth * 3))
        return szError = szPath + ": PNG encoding failed", false;
    const std::string szTemp = szPath + ".part";
    std::FILE* pFile = std::fopen(szTemp.c_str(), "wb");
    if (pFile == nullptr)
        return szError = szPath + ": cannot create file", false;
    // The result is kept rather than acted on at once, because the file has to be closed in either
    // case.
    const bool bWritten = std::fwrite(vPng.data(), 1, vPng.size(), pFile) == vPng.size();
    // fclose comes first so that it runs even after a short write, and it can itself report a
    // failed flush. The rename runs only once the data is complete, so an earlier file at szPath
    // survives a failed write.
    if (std::fclose(pFile) != 0 || !bWritten || std::rename(szTemp.c_str(), szPath.c_str()) != 0)
    {
        std::remove(szTemp.c_str());
        return szError = szPath + ": write failed", false;
    }
    return true;
}

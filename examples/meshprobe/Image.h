// meshprobe: RGB images, colour maps, a tiny bitmap font and PNG output.
#ifndef MESHPROBE_IMAGE_H
#define MESHPROBE_IMAGE_H

#include <string>
#include <vector>

/// 8-bit RGB image, row 0 at the top.
struct IMAGE
{
    int iWidth = 0, iHeight = 0;
    std::vector<unsigned char> vRGB; ///< 3 bytes per pixel, rows top to bottom

    IMAGE() = default;
    IMAGE(int w, int h, const unsigned char bg[3]);
    /// Writes one pixel; coordinates outside the image are ignored.
    void Set(int x, int y, const unsigned char c[3]);
    /// Blends c over the pixel with weight a in [0, 1]; outside: ignored.
    void Blend(int x, int y, const unsigned char c[3], float a);
    const unsigned char* At(int x, int y) const { return &vRGB[3 * (static_cast<size_t>(y) * iWidth + x)]; }
};

/// Float in [0, 1] (clamped) to a byte.
unsigned char ToByte(float f);

/// Diverging colour map: t = -1 blue, 0 light grey, +1 red (t clamped).
void DivergingColour(float t, unsigned char out[3]);

/// Width in pixels of szText at iScale (5 x 7 glyphs, 1 column of spacing).
int TextWidth(const std::string& szText, int iScale);
/// Draws szText with its top-left corner at (x, y), iScale pixels per font
/// dot. Knows digits, A-Z (lower case is drawn upper case), space and
/// + - . , : = ( ) / | %; other characters are drawn as a box.
void DrawText(IMAGE& img, int x, int y, const std::string& szText, int iScale, const unsigned char c[3]);

/// Anti-aliased line of width fWidth pixels from (x0, y0) to (x1, y1).
void DrawLine(IMAGE& img, float x0, float y0, float x1, float y1, float fWidth, const unsigned char c[3]);

/// Number in a short form for legends ("%.3g" without noise).
std::string FormatNumber(double v);

/// Writes the image as PNG through a temporary file in the same folder, so
/// that a failed write leaves no partial file. Returns false with a reason.
bool WritePng(const IMAGE& img, const std::string& szPath, std::string& szError);

#endif

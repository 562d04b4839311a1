// meshprobe: turns query results into per-quantity images and pixel reports.
#ifndef MESHPROBE_PICTURES_H
#define MESHPROBE_PICTURES_H

#include "Camera.h"
#include "Image.h"

#include <surfquery/IntManager.h>

#include <string>
#include <vector>

/// Results of one query over a region, rearranged per output kind.
/// Pixel (i, j) is column i, row j counted from the region's top row.
struct QUERYFIELD
{
    int iWidth = 0, iHeight = 0;
    int iX0 = 0, iY0 = 0;                     ///< window pixel of (0, 0), rows from the top
    std::vector<unsigned char> vCovered;      ///< 1 where some channel of some target is not 0
    std::vector<float> vKinds[OUT_NUM_KINDS]; ///< per kind: channels of each pixel, rows from the top
    int iChannels[OUT_NUM_KINDS] = {0};       ///< channel count per kind (0: not selected)

    const float* At(int iKind, int i, int j) const
    {
        return &vKinds[iKind][(static_cast<size_t>(j) * iWidth + i) * iChannels[iKind]];
    }
    bool Covered(int i, int j) const { return vCovered[static_cast<size_t>(j) * iWidth + i] != 0; }
};

/// Rearranges GetResults' buffers (vTargets[t]: w * h RGBA texels, row 0 =
/// the region's bottom row) through the layout records: every enabled kind
/// other than OUT_CUSTOM gets its channels, rows flipped so that row 0 is the
/// region's top row. The library reports a pixel that no object covers as 0
/// in every channel of every target; such pixels are marked uncovered.
QUERYFIELD ExtractFields(const std::vector<std::vector<float>>& vTargets, const OUTPUTLAYOUT* pLayout, int w, int h,
                         int x0, int y0);

/// Drawing options shared by the pictures.
struct PICTURESTYLE
{
    unsigned char ucBackground[3] = {28, 30, 36}; ///< uncovered pixels
    unsigned char ucText[3] = {235, 235, 235};
    int iStrokeStep = 14;      ///< pixels between principal-direction strokes
    float fPercentile = 0.98f; ///< of |value|: the symmetric colour range
};

/// Depth as a grey ramp over the covered range: near light, far dark, with a
/// legend. Needs OUT_DEPTH.
IMAGE DepthImage(const QUERYFIELD& f, const PICTURESTYLE& style);
/// Unit vectors as colours, RGB = 0.5 + 0.5 v, from channels iFirst ..
/// iFirst + 2 of iKind.
IMAGE VectorImage(const QUERYFIELD& f, int iKind, int iFirst, const PICTURESTYLE& style);
/// Per-pixel scalar (vValues, w * h, rows from the top) on the diverging map
/// over the symmetric range [-R, R], R the style's percentile of |value| over
/// the covered pixels; a legend bar with the range and szTitle is drawn into
/// the image when it is large enough. vShade (same size, 0..1, or empty)
/// darkens the colours for relief. *pRange receives R.
IMAGE ScalarImage(const QUERYFIELD& f, const std::vector<float>& vValues, const std::vector<float>& vShade,
                  const std::string& szTitle, const PICTURESTYLE& style, float* pRange);
/// Symmetric range R of ScalarImage: the fPercentile quantile of |value| over
/// covered pixels (1 when there is none or it is 0).
float RobustRange(const QUERYFIELD& f, const std::vector<float>& vValues, float fPercentile);
/// Grey headlight shading from the normals (OUT_NORMAL) seen through the
/// camera: 0.2 + 0.8 |n_eye . z|. Empty when the normal is not selected.
std::vector<float> HeadlightShade(const QUERYFIELD& f, const CAMERA& cam);
/// The grey shading with the principal directions drawn as short strokes
/// every iStrokeStep pixels: direction 1 orange, direction 2 cyan, each
/// projected to the screen through the camera at the pixel's depth, its
/// length foreshortened with the view. Needs OUT_CURVATURE and OUT_DEPTH.
IMAGE DirectionsImage(const QUERYFIELD& f, const CAMERA& cam, const std::vector<float>& vShade,
                      const PICTURESTYLE& style);
/// Scalar of every pixel from the kind's channels: mean (k1 + k2) / 2 or
/// Gaussian k1 k2 curvature from OUT_CURVATURE, or channel c of any kind.
std::vector<float> MeanCurvature(const QUERYFIELD& f);
std::vector<float> GaussianCurvature(const QUERYFIELD& f);
std::vector<float> Channel(const QUERYFIELD& f, int iKind, int c);

/// Text report of one pixel (i, j of the field): for every kind k with
/// pbKinds[k] set, each channel's value with the target and channel it came
/// from, and the derived figures (|n|, |t|, |b|, H, K).
std::string PixelReport(const QUERYFIELD& f, const OUTPUTLAYOUT* pLayout, const bool* pbKinds, int i, int j);

/// Short lower-case names of the kinds (depth, attr_rg, tangents, ...).
const char* KindName(int iKind);

#endif

// The jet fit of the derived-geometry programs: the local polynomial fit of
// the surface at a vertex and the differential geometry of the fitted graph.
// Method: an osculating jet (after Cazals and Pouget 2003, "Estimating
//   differential quantities using polynomial fitting of osculating jets")
//   over the neighbourhood that fJetFitAuto chooses (the 3-ring, equally
//   weighted with a free centre where it is fine, its first
//   two rings where truncation dominates or the 3-ring straddles a
//   curvature jump, a half quartic at open fans, the wide list within a
//   radius set by the noise the residuals show, or the object's radius),
//   solved
//   through its normal equations by Cholesky with one step of refinement;
//   fJetForms gives the normal, the second fundamental form and its
//   covariant derivative in any frame the fit was made in, and the
//   principal curvatures follow, so that one fit gives every derived output
//   of a vertex.
// Inputs: the positions, ring and wide maps the programs pass in, the
//   vertex, its estimated normal and frame, the highest degree and the
//   fit's radius.
// Outputs: the fitted degree and forms (fJetForms), the tensor outputs in
//   object units (fJetOutputs, fJetTensor3), the fit's residual; and the
//   programs' one linear solver (fJetFactor, fJetSolve: Cholesky of a
//   system of up to 14 unknowns in aJetR), which the open-fan tangent fit of
//   vertextbn.glsl uses as well.
// Conventions: compiled after texel.glsl and geommaps.glsl (the scale rule,
//   the frame rule fFrameU, the ring reads), before the program's own file.
//   Offsets are divided by the ring's unit U before any product; results go
//   back to object units only at the end.
// Code shape, for a driver that runs fragments in SIMD lanes and both
//   sides of a branch: every index into the fit's arrays is a constant
//   written out (an index left to a loop moves the whole array to memory);
//   the rule makes at most two fits, each straight-line code around its
//   passes, and a pass or a fit that is not wanted runs over an empty list
//   rather than behind a branch; the first fit reads the ring list alone.

// Jet fit: the least-squares height function
//   h(x, y) = sum of c_k m_k(x, y), monomials m = (x, y | x^2, x y, y^2 |
//   x^3, x^2 y, x y^2, y^3 | x^4, x^3 y, x^2 y^2, x y^3, y^4)
// over the ring's points, in the frame (u, w, n) of a given normal n (u by
// the frame rule, w = n x u), centred on the vertex (the fit passes through
// it: the vertex lies on the surface) and in units of the ring's unit U
// (fRingUnit, the scale rule of geommaps.glsl): every offset is formed from
// the fetched positions and divided by U before it enters a product, and the
// forms go back to object units only at the end (fJetOutputs, fJetTensor3),
// so the fit sees the same well-scaled numbers for a mesh of any size. A
// point at distance d weighs exp(-8 d^2 / s^2), s the largest distance of a
// point (its row is scaled by the square root): the far points average
// float32 noise, the near ones keep the truncation error small. On a fine
// neighbourhood (fJetFine: round, spanning a small angle) the first fit
// weighs every point alike and leaves the centre free instead: there the
// truncation error stays below the positions' rounding, which that fit
// averages best. Heights are scaled by 1 / s; the plane coordinates (x, y)
// are whitened, x' = M (x, y) with M = C^-1/2 sqrt(tr C / 2) / s and C the
// points' second moments in the plane, so that a neighbourhood stretched one
// way (cells of 3:1, the rows by a pole) spans its monomials as well as a
// round one; the coefficients go back through M (fJetGradient, fJetSecond,
// fJetThird). Solver: the normal equations (Gram matrix of the weighted rows,
// formed after the pass from the points' weighted moments w x^a y^b, degrees
// 1 to 8: 44 sums a point where the matrix has 105 elements), their Cholesky
// factor R, and one step of refinement (the residuals of the first solution
// solved through R again), which brings the float32 solution to the accuracy
// of a QR factorisation on these well-scaled systems at a fraction of the
// cost of Givens rotations.
// Storage: row i of the matrix and of its factor is 4 vec4 (14
// coefficients, the right-hand side in element 14), indexed by constants
// only; a smaller system fills the leading rows and columns, the rest zero.
const float kJetFalloff = 8.0;
const int kJetRefinements = 1;

vec4 aJetR[56];
vec4 aJetNorm2[4];
// Initialised here as well: the compiler cannot tell that every fit sets
// them before the passes read them.
vec4 aJetX[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));
vec4 aJetY[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));
mat2 mJetM = mat2(1.0);    // the whitening M of the last fit
float fJetScale = 1.0;     // its scale s (in units of U)
float fJetInvUnit = 1.0;   // 1 / U of the last fit
float fJetFitResidual = 0.0; // its RMS residual, in units of U (0 below degree 1)

// Data row of a point: the monomials at (x, y) and the height z, scaled by
// the square root fW of the point's weight (element 14 holds z).
// A half quartic (bJetHalf, kJetHalf) leaves out the monomials of
// aJetMask's zeros.
bool bJetHalf = false;
vec4 aJetMask[4] = vec4[4](vec4(1.0), vec4(1.0), vec4(1.0), vec4(1.0));
void fJetRow(vec2 vXY, float fZ, float fW, out vec4 d0, out vec4 d1, out vec4 d2, out vec4 d3)
{
    float x = vXY.x, y = vXY.y;
    float xx = x * x, xy = x * y, yy = y * y;
    d0 = vec4(x, y, xx, xy) * fW;
    d1 = vec4(yy, xx * x, xx * y, x * yy) * (fW * aJetMask[1]);
    d2 = vec4(yy * y, xx * xx, xx * xy, xx * yy) * (fW * aJetMask[2]);
    d3 = vec4(xy * yy, yy * yy, fZ, 0.0) * (fW * aJetMask[3]);
}

// The weighted moments of a pass's points, from which the Gram matrix of
// the rows is formed once the pass is done: element (i, j) of the Gram
// matrix of the weighted monomials is the moment sum w x^a y^b of the
// point weights w = fW^2, (a, b) the sum of the exponents of monomials i
// and j, so that 44 moments (degrees 1 to 8) stand for its 105 elements;
// aJetZ holds sum w z m_i (element i) and sum w z (element 14).
// JET_MOMENT(d, b): the moment of x^(d - b) y^b, element d (d + 1) / 2 - 1
// + b of aJetMom.
vec4 aJetMom[11];
vec4 aJetZ[4];
#define JET_MOMENT_INDEX(d, b) (((d) * ((d) + 1)) / 2 - 1 + (b))
#define JET_MOMENT(d, b)                                                                                               \
    aJetMom[JET_MOMENT_INDEX(d, b) / 4][JET_MOMENT_INDEX(d, b) - 4 * (JET_MOMENT_INDEX(d, b) / 4)]
#define JET_MOMENT_ADD(d, b) JET_MOMENT(d, b) += aWX[(d) - (b)] * aV[b];

// Element (i, j) of the Gram matrix, j >= i, monomials i and j of degree
// and y-exponent (d, b) and (e, c), less the columns aJetMask leaves out;
// element 14 of row i: sum w z m_i.
#define JET_EL(i, d, b, j, e, c)                                                                                       \
    if ((j) >= (i))                                                                                                    \
        aJetR[4 * (i) + (j) / 4][(j)-4 * ((j) / 4)] = JET_MOMENT((d) + (e), (b) + (c)) *                               \
            aJetMask[(i) / 4][(i)-4 * ((i) / 4)] * aJetMask[(j) / 4][(j)-4 * ((j) / 4)];
#define JET_GRAM_ROW(i, d, b)                                                                                          \
    {                                                                                                                  \
        JET_EL(i, d, b, 0, 1, 0) JET_EL(i, d, b, 1, 1, 1) JET_EL(i, d, b, 2, 2, 0) JET_EL(i, d, b, 3, 2, 1)            \
        JET_EL(i, d, b, 4, 2, 2) JET_EL(i, d, b, 5, 3, 0) JET_EL(i, d, b, 6, 3, 1) JET_EL(i, d, b, 7, 3, 2)            \
        JET_EL(i, d, b, 8, 3, 3) JET_EL(i, d, b, 9, 4, 0) JET_EL(i, d, b, 10, 4, 1) JET_EL(i, d, b, 11, 4, 2)          \
        JET_EL(i, d, b, 12, 4, 3) JET_EL(i, d, b, 13, 4, 4)                                                            \
        aJetR[4 * (i) + 3].z = aJetZ[(i) / 4][(i)-4 * ((i) / 4)] * aJetMask[(i) / 4][(i)-4 * ((i) / 4)];               \
    }

// Weighted sums of the data rows (w [monomials, z], elements 0 .. 14) and
// of the weights, for a fit with a free constant term (fJetFit).
vec4 aJetSum[4];
float fJetWeights = 0.0;

// Adds a point of plane coordinates vXY, height fZ and row scale fW (its
// weight fW^2) to the moments.
void fJetAddRow(vec2 vXY, float fZ, float fW)
{
    float fW2 = fW * fW;
    // w x^a, y^b and x^a, every index a constant.
    float x = vXY.x, y = vXY.y;
    float x2 = x * x, y2 = y * y;
    float x4 = x2 * x2, y4 = y2 * y2;
    float aU[5] = float[5](1.0, x, x2, x2 * x, x4);
    float aV[9] = float[9](1.0, y, y2, y2 * y, y4, y4 * y, y4 * y2, y4 * y2 * y, y4 * y4);
    float aWX[9] = float[9](fW2, fW2 * x, fW2 * x2, fW2 * x2 * x, fW2 * x4, fW2 * x4 * x, fW2 * x4 * x2,
                            fW2 * x4 * x2 * x, fW2 * x4 * x4);
    JET_MOMENT_ADD(1, 0) JET_MOMENT_ADD(1, 1)
    JET_MOMENT_ADD(2, 0) JET_MOMENT_ADD(2, 1) JET_MOMENT_ADD(2, 2)
    JET_MOMENT_ADD(3, 0) JET_MOMENT_ADD(3, 1) JET_MOMENT_ADD(3, 2) JET_MOMENT_ADD(3, 3)
    JET_MOMENT_ADD(4, 0) JET_MOMENT_ADD(4, 1) JET_MOMENT_ADD(4, 2) JET_MOMENT_ADD(4, 3) JET_MOMENT_ADD(4, 4)
    JET_MOMENT_ADD(5, 0) JET_MOMENT_ADD(5, 1) JET_MOMENT_ADD(5, 2)
    JET_MOMENT_ADD(5, 3) JET_MOMENT_ADD(5, 4) JET_MOMENT_ADD(5, 5)
    JET_MOMENT_ADD(6, 0) JET_MOMENT_ADD(6, 1) JET_MOMENT_ADD(6, 2) JET_MOMENT_ADD(6, 3)
    JET_MOMENT_ADD(6, 4) JET_MOMENT_ADD(6, 5) JET_MOMENT_ADD(6, 6)
    JET_MOMENT_ADD(7, 0) JET_MOMENT_ADD(7, 1) JET_MOMENT_ADD(7, 2) JET_MOMENT_ADD(7, 3)
    JET_MOMENT_ADD(7, 4) JET_MOMENT_ADD(7, 5) JET_MOMENT_ADD(7, 6) JET_MOMENT_ADD(7, 7)
    JET_MOMENT_ADD(8, 0) JET_MOMENT_ADD(8, 1) JET_MOMENT_ADD(8, 2) JET_MOMENT_ADD(8, 3) JET_MOMENT_ADD(8, 4)
    JET_MOMENT_ADD(8, 5) JET_MOMENT_ADD(8, 6) JET_MOMENT_ADD(8, 7) JET_MOMENT_ADD(8, 8)
    float fWZ = fW2 * fZ;
    aJetZ[0][0] += fWZ * aU[1] * aV[0];
    aJetZ[0][1] += fWZ * aU[0] * aV[1];
    aJetZ[0][2] += fWZ * aU[2] * aV[0];
    aJetZ[0][3] += fWZ * aU[1] * aV[1];
    aJetZ[1][0] += fWZ * aU[0] * aV[2];
    aJetZ[1][1] += fWZ * aU[3] * aV[0];
    aJetZ[1][2] += fWZ * aU[2] * aV[1];
    aJetZ[1][3] += fWZ * aU[1] * aV[2];
    aJetZ[2][0] += fWZ * aU[0] * aV[3];
    aJetZ[2][1] += fWZ * aU[4] * aV[0];
    aJetZ[2][2] += fWZ * aU[3] * aV[1];
    aJetZ[2][3] += fWZ * aU[2] * aV[2];
    aJetZ[3][0] += fWZ * aU[1] * aV[3];
    aJetZ[3][1] += fWZ * aU[0] * aV[4];
    aJetZ[3].z += fWZ;
    fJetWeights += fW2;
}

// The Gram matrix [A b]^T [A b] of the rows (rows 0 .. 13 from the
// diagonal on, elements left of it zero) and the sums aJetSum, from the
// moments of the pass.
void fJetGramFromMoments()
{
    JET_GRAM_ROW(0, 1, 0)
    JET_GRAM_ROW(1, 1, 1)
    JET_GRAM_ROW(2, 2, 0)
    JET_GRAM_ROW(3, 2, 1)
    JET_GRAM_ROW(4, 2, 2)
    JET_GRAM_ROW(5, 3, 0)
    JET_GRAM_ROW(6, 3, 1)
    JET_GRAM_ROW(7, 3, 2)
    JET_GRAM_ROW(8, 3, 3)
    JET_GRAM_ROW(9, 4, 0)
    JET_GRAM_ROW(10, 4, 1)
    JET_GRAM_ROW(11, 4, 2)
    JET_GRAM_ROW(12, 4, 3)
    JET_GRAM_ROW(13, 4, 4)
    aJetSum[0][0] = JET_MOMENT(1, 0) * aJetMask[0][0];
    aJetSum[0][1] = JET_MOMENT(1, 1) * aJetMask[0][1];
    aJetSum[0][2] = JET_MOMENT(2, 0) * aJetMask[0][2];
    aJetSum[0][3] = JET_MOMENT(2, 1) * aJetMask[0][3];
    aJetSum[1][0] = JET_MOMENT(2, 2) * aJetMask[1][0];
    aJetSum[1][1] = JET_MOMENT(3, 0) * aJetMask[1][1];
    aJetSum[1][2] = JET_MOMENT(3, 1) * aJetMask[1][2];
    aJetSum[1][3] = JET_MOMENT(3, 2) * aJetMask[1][3];
    aJetSum[2][0] = JET_MOMENT(3, 3) * aJetMask[2][0];
    aJetSum[2][1] = JET_MOMENT(4, 0) * aJetMask[2][1];
    aJetSum[2][2] = JET_MOMENT(4, 1) * aJetMask[2][2];
    aJetSum[2][3] = JET_MOMENT(4, 2) * aJetMask[2][3];
    aJetSum[3][0] = JET_MOMENT(4, 3) * aJetMask[3][0];
    aJetSum[3][1] = JET_MOMENT(4, 4) * aJetMask[3][1];
    aJetSum[3].z = aJetZ[3].z;
    aJetSum[3].w = 0.0;
}

// Adds the point's weighted residual against aJetX times its row to aJetY
// (A^T r, the right-hand side of a refinement step), its square to
// vJetResidual.x and its weight to vJetResidual.y.
vec2 vJetResidual = vec2(0.0);
float fJetC0 = 0.0; // the constant term of a fit with a free centre (0 otherwise)
void fJetAddResidual(vec2 vXY, float fZ, float fW)
{
    vec4 d0, d1, d2, d3;
    fJetRow(vXY, fZ, fW, d0, d1, d2, d3);
    float r = d3.z - fW * fJetC0 - dot(d0, aJetX[0]) - dot(d1, aJetX[1]) - dot(d2, aJetX[2]) -
              dot(d3.xy, aJetX[3].xy);
    vJetResidual += vec2(r * r, fW * fW);
    aJetY[0] += r * d0;
    aJetY[1] += r * d1;
    aJetY[2] += r * d2;
    aJetY[3] += r * vec4(d3.xy, 0.0, 0.0);
}

// Cholesky step of row i (right-looking, in place): the row scaled by the
// inverse square root of its pivot, then every later row j < iRows less
// R_ij times it (chunks k >= j / 4). A pivot that is not positive zeroes its
// row, which the rank test then finds.
#define JET_SUB(i, j, k)                                                                                               \
    if ((k) >= (j) / 4)                                                                                                \
        aJetR[4 * (j) + (k)] -= f * aJetR[4 * (i) + (k)];
#define JET_ELIM(i, j)                                                                                                 \
    if ((j) > (i) && (j) < iRows)                                                                                      \
    {                                                                                                                  \
        float f = aJetR[4 * (i) + (j) / 4][(j)-4 * ((j) / 4)];                                                         \
        JET_SUB(i, j, 0) JET_SUB(i, j, 1) JET_SUB(i, j, 2) JET_SUB(i, j, 3)                                            \
    }
#define JET_SCALE(i, k)                                                                                                \
    if ((k) >= (i) / 4)                                                                                                \
        aJetR[4 * (i) + (k)] *= fInv;
#define JET_PIVOT(i)                                                                                                   \
    if ((i) < iRows)                                                                                                   \
    {                                                                                                                  \
        float fP = aJetR[4 * (i) + (i) / 4][(i)-4 * ((i) / 4)];                                                        \
        float fInv = fP > 0.0 ? inversesqrt(fP) : 0.0;                                                                 \
        JET_SCALE(i, 0) JET_SCALE(i, 1) JET_SCALE(i, 2) JET_SCALE(i, 3)                                                \
        JET_ELIM(i, 1) JET_ELIM(i, 2) JET_ELIM(i, 3) JET_ELIM(i, 4) JET_ELIM(i, 5) JET_ELIM(i, 6) JET_ELIM(i, 7)       \
        JET_ELIM(i, 8) JET_ELIM(i, 9) JET_ELIM(i, 10) JET_ELIM(i, 11) JET_ELIM(i, 12) JET_ELIM(i, 13)                  \
    }

// Forward step of R^T y = aJetY for unknown i: y_i = aJetY_i / R_ii, then
// the later elements less y_i R_ij (row i of R, right of the diagonal;
// JET_FWD_K for chunk k).
#define JET_FWD_K(i, k)                                                                                                \
    if ((k) >= (i) / 4)                                                                                                \
        aJetY[k] -= y * aJetR[4 * (i) + (k)] * ((k) == (i) / 4 ? kJetRight[(i)-4 * ((i) / 4)] : vec4(1.0));
#define JET_FORWARD(i)                                                                                                 \
    if ((i) < iRows)                                                                                                   \
    {                                                                                                                  \
        float fR = aJetR[4 * (i) + (i) / 4][(i)-4 * ((i) / 4)];                                                        \
        float y = fR > 0.0 ? aJetY[(i) / 4][(i)-4 * ((i) / 4)] / fR : 0.0;                                             \
        aJetY[(i) / 4][(i)-4 * ((i) / 4)] = y;                                                                         \
        JET_FWD_K(i, 0) JET_FWD_K(i, 1) JET_FWD_K(i, 2) JET_FWD_K(i, 3)                                                \
    }
const vec4 kJetRight[4] = vec4[4](vec4(0.0, 1.0, 1.0, 1.0), vec4(0.0, 0.0, 1.0, 1.0), vec4(0.0, 0.0, 0.0, 1.0),
                                  vec4(0.0));

// Back-substitution of unknown i over the leading n x n block: R x = the
// right-hand side in element 14 of each row.
#define JET_SOLVE(i)                                                                                                   \
    {                                                                                                                  \
        float fR = aJetR[4 * (i) + (i) / 4][(i)-4 * ((i) / 4)];                                                        \
        float t = aJetR[4 * (i) + 3].z - dot(aJetR[4 * (i)], aJetX[0]) - dot(aJetR[4 * (i) + 1], aJetX[1]) -           \
                  dot(aJetR[4 * (i) + 2], aJetX[2]) - dot(aJetR[4 * (i) + 3], aJetX[3]);                               \
        aJetX[(i) / 4][(i)-4 * ((i) / 4)] = (i) < n && fR > 0.0 ? t / fR : 0.0;                                        \
    }

void fJetBack(int n)
{
    aJetX[0] = vec4(0.0);
    aJetX[1] = vec4(0.0);
    aJetX[2] = vec4(0.0);
    aJetX[3] = vec4(0.0);
    JET_SOLVE(13)
    JET_SOLVE(12)
    JET_SOLVE(11)
    JET_SOLVE(10)
    JET_SOLVE(9)
    JET_SOLVE(8)
    JET_SOLVE(7)
    JET_SOLVE(6)
    JET_SOLVE(5)
    JET_SOLVE(4)
    JET_SOLVE(3)
    JET_SOLVE(2)
    JET_SOLVE(1)
    JET_SOLVE(0)
}

// The solver of every least-squares fit of the programs. fJetFactor: the
// Cholesky factor R (upper, R^T R = the matrix) of the leading iRows x iRows
// block of aJetR, in place; rows from iRows on are left as they are (zero
// for a smaller system, so that fJetBack skips them). A row whose pivot is
// not positive becomes zero: the caller tests the diagonal for rank.
// Element 14 of each row goes through the same steps as a column of the
// matrix: for the Gram matrix of [A b] it becomes R^-T A^T b, which
// fJetBack(n) then solves. iRows is a constant at each call, so that only
// the steps of the rows in use are compiled.
void fJetFactor(int iRows)
{
    JET_PIVOT(0)
    JET_PIVOT(1)
    JET_PIVOT(2)
    JET_PIVOT(3)
    JET_PIVOT(4)
    JET_PIVOT(5)
    JET_PIVOT(6)
    JET_PIVOT(7)
    JET_PIVOT(8)
    JET_PIVOT(9)
    JET_PIVOT(10)
    JET_PIVOT(11)
    JET_PIVOT(12)
    JET_PIVOT(13)
}

// Solves R^T R x = aJetY through the factor of fJetFactor(iRows) for the
// first n <= iRows unknowns (the rest zero): R^T y = aJetY forward (y in
// aJetY and in element 14 of the rows, replacing what was there), then
// fJetBack(n); x in aJetX.
void fJetSolve(int iRows, int n)
{
    JET_FORWARD(0)
    JET_FORWARD(1)
    JET_FORWARD(2)
    JET_FORWARD(3)
    JET_FORWARD(4)
    JET_FORWARD(5)
    JET_FORWARD(6)
    JET_FORWARD(7)
    JET_FORWARD(8)
    JET_FORWARD(9)
    JET_FORWARD(10)
    JET_FORWARD(11)
    JET_FORWARD(12)
    JET_FORWARD(13)
    if (0 < iRows)
        aJetR[3].z = aJetY[0][0];
    if (1 < iRows)
        aJetR[7].z = aJetY[0][1];
    if (2 < iRows)
        aJetR[11].z = aJetY[0][2];
    if (3 < iRows)
        aJetR[15].z = aJetY[0][3];
    if (4 < iRows)
        aJetR[19].z = aJetY[1][0];
    if (5 < iRows)
        aJetR[23].z = aJetY[1][1];
    if (6 < iRows)
        aJetR[27].z = aJetY[1][2];
    if (7 < iRows)
        aJetR[31].z = aJetY[1][3];
    if (8 < iRows)
        aJetR[35].z = aJetY[2][0];
    if (9 < iRows)
        aJetR[39].z = aJetY[2][1];
    if (10 < iRows)
        aJetR[43].z = aJetY[2][2];
    if (11 < iRows)
        aJetR[47].z = aJetY[2][3];
    if (12 < iRows)
        aJetR[51].z = aJetY[3][0];
    if (13 < iRows)
        aJetR[55].z = aJetY[3][1];
    fJetBack(n);
}

// Sets every row of aJetR to zero (written out: an index the compiler
// cannot resolve would move the array to memory).
void fJetClear()
{
    aJetR[0] = vec4(0.0);
    aJetR[1] = vec4(0.0);
    aJetR[2] = vec4(0.0);
    aJetR[3] = vec4(0.0);
    aJetR[4] = vec4(0.0);
    aJetR[5] = vec4(0.0);
    aJetR[6] = vec4(0.0);
    aJetR[7] = vec4(0.0);
    aJetR[8] = vec4(0.0);
    aJetR[9] = vec4(0.0);
    aJetR[10] = vec4(0.0);
    aJetR[11] = vec4(0.0);
    aJetR[12] = vec4(0.0);
    aJetR[13] = vec4(0.0);
    aJetR[14] = vec4(0.0);
    aJetR[15] = vec4(0.0);
    aJetR[16] = vec4(0.0);
    aJetR[17] = vec4(0.0);
    aJetR[18] = vec4(0.0);
    aJetR[19] = vec4(0.0);
    aJetR[20] = vec4(0.0);
    aJetR[21] = vec4(0.0);
    aJetR[22] = vec4(0.0);
    aJetR[23] = vec4(0.0);
    aJetR[24] = vec4(0.0);
    aJetR[25] = vec4(0.0);
    aJetR[26] = vec4(0.0);
    aJetR[27] = vec4(0.0);
    aJetR[28] = vec4(0.0);
    aJetR[29] = vec4(0.0);
    aJetR[30] = vec4(0.0);
    aJetR[31] = vec4(0.0);
    aJetR[32] = vec4(0.0);
    aJetR[33] = vec4(0.0);
    aJetR[34] = vec4(0.0);
    aJetR[35] = vec4(0.0);
    aJetR[36] = vec4(0.0);
    aJetR[37] = vec4(0.0);
    aJetR[38] = vec4(0.0);
    aJetR[39] = vec4(0.0);
    aJetR[40] = vec4(0.0);
    aJetR[41] = vec4(0.0);
    aJetR[42] = vec4(0.0);
    aJetR[43] = vec4(0.0);
    aJetR[44] = vec4(0.0);
    aJetR[45] = vec4(0.0);
    aJetR[46] = vec4(0.0);
    aJetR[47] = vec4(0.0);
    aJetR[48] = vec4(0.0);
    aJetR[49] = vec4(0.0);
    aJetR[50] = vec4(0.0);
    aJetR[51] = vec4(0.0);
    aJetR[52] = vec4(0.0);
    aJetR[53] = vec4(0.0);
    aJetR[54] = vec4(0.0);
    aJetR[55] = vec4(0.0);
}

// Number of unknowns of a fit of degree d: 2, 5, 9, 14.
int fJetTermCount(int d)
{
    return (d * (d + 3)) / 2;
}

// Degree whose columns start at unknown k and below: the highest degree
// whose unknowns all lie before k.
int fJetDegreeBelow(int k)
{
    return k < 2 ? 0 : (k < 5 ? 1 : (k < 9 ? 2 : 3));
}

// One pass over the points of a list: the ring list of record vList in the
// ring map sRing (side fR), or the wide list of record vList (its w
// negative) in the wide map sWide (side fWideSide); positions from sPositions, side
// fS, offsets d from vP times fInvU, in the frame (vU, vW, vN). The
// selection vSel = (limit, radius^2, falloff): the point at list index k
// takes part when k < limit and, with a radius^2 >= 0, when |d|^2 <=
// radius^2 or k < kJetMinPoints; it weighs exp(-falloff |d|^2 / s^2) (1
// for falloff 0). iPass 0 returns the largest |d|^2 (w) and the second
// moments (x^2, x y, y^2) of the points in the plane (xyz), and their count
// in fCount, and raises fJetListReach to the largest |d|^2 of every listed
// point; 1 adds each point's row (fJetAddRow), 2 its residual
// (fJetAddResidual), with d scaled by fInv and the plane coordinates by
// mJetM. The loop over the list's texels has a bound the compiler does not
// unroll (a wide list holds up to 640 points): one copy of the body serves
// every list.
const float kJetMinPoints = 16.0;
const float kJetHalfPlane = 0.75;
const int kJetListTexels = 160;
vec2 vJetFirst = vec2(0.0); // pass 0: the sum of the points' plane coordinates
float fJetListReach = 0.0; // pass 0: the largest |d|^2 over the whole list
// Pass 0: the sums of the quadric z = (a x^2 + 2 b x y + c y^2) / 2 through
// the vertex over the selected points (fJetQuadricSpan): x^4, x^3 y,
// x^2 y^2, x y^3 (aJetQuad[0]), y^4 (aJetQuad[1].x), z x^2, z x y, z y^2
// (aJetQuad[1].yzw).
vec4 aJetQuad[2] = vec4[2](vec4(0.0), vec4(0.0));
vec4 fJetPass(sampler2D sPositions, float fS, sampler2D sRing, float fR, sampler2D sWide, float fWideSide, bool bWide,
              vec4 vList, vec3 vP, float fInvU, vec3 vU, vec3 vW, vec3 vN, float fInv, vec4 vSel, int iPass,
              out float fCount)
{
    vec4 vMoments = vec4(0.0);
    fCount = 0.0;
    // A wide list is in its seed's order: no first points.
    float fMinPoints = bWide ? 0.0 : kJetMinPoints;
    for (int m = 0; m < kJetListTexels; ++m)
    {
        if (float(4 * m) >= vList.z)
            break;
        vec4 vIndex = fListTexel(sRing, fR, sWide, fWideSide, bWide, vList, float(m));
        for (int c = 0; c < 4; ++c)
        {
            float fK = float(4 * m + c);
            vec3 vD = fK < vList.z ? (fTexel(sPositions, vIndex[c], fS).xyz - vP) * fInvU : vec3(0.0);
            float fD2 = dot(vD, vD);
            if (iPass == 0)
                fJetListReach = max(fJetListReach, fD2);
            if (fK < vSel.x && (vSel.y < 0.0 || fD2 <= vSel.y || fK < fMinPoints))
            {
                vec2 vXY = vec2(dot(vD, vU), dot(vD, vW));
                float fW = exp(-0.5 * vSel.z * fD2 * fInv * fInv);
                fCount += 1.0;
                if (iPass == 0)
                {
                    vec3 vQ = vec3(vXY.x * vXY.x, vXY.x * vXY.y, vXY.y * vXY.y);
                    vMoments.xyz += vQ;
                    aJetQuad[0] += vQ.x * vec4(vQ.x, vQ.y, vQ.z, 0.0) + vec4(0.0, 0.0, 0.0, vQ.y * vQ.z);
                    aJetQuad[1] += vec4(vQ.z * vQ.z, dot(vD, vN) * vQ);
                }
                if (iPass == 0)
                    vJetFirst += vXY;
                if (iPass == 0)
                    vMoments.w = max(vMoments.w, fD2);
                else if (iPass == 1)
                    fJetAddRow(mJetM * vXY, dot(vD, vN) * fInv, fW);
                else
                    fJetAddResidual(mJetM * vXY, dot(vD, vN) * fInv, fW);
            }
        }
    }
    return vMoments;
}

// Whether a neighbourhood of scale fScale (in units of U), its sums of
// pass 0 at hand (aJetQuad, mJetM), is fine: round (the whitening M
// stretches the plane by at most kJetFineStretch between its axes; for the
// symmetric M with eigenvalue ratio q, tr^2 / det = (1 + q)^2 / q) and
// spanning less than kJetFineSpan, the largest principal curvature of the
// quadric through the vertex fitted to the points (unweighted) times s.
// There the truncation error of an equally weighted quartic fit stays
// below that of the float32 positions, which equal weights and a free
// centre average best.
const float kJetFineSpan = 0.18;
const float kJetFineStretch = 4.0;
bool bJetMayFine = false;
bool fJetFine(float fScale)
{
    float fTr = mJetM[0][0] + mJetM[1][1];
    const float q = kJetFineStretch;
    bool bRound = fTr * fTr <= (1.0 + q) * (1.0 + q) / q * determinant(mJetM);
    // The quadric's normal equations G p = g, p = (a / 2, b, c / 2), solved
    // by the adjugate of the symmetric G.
    vec3 c0 = aJetQuad[0].xyz, c1 = vec3(aJetQuad[0].yzw), c2 = vec3(aJetQuad[0].zw, aJetQuad[1].x);
    vec3 g = aJetQuad[1].yzw;
    float fDet = dot(c0, cross(c1, c2));
    if (!bRound || !(abs(fDet) > 0.0))
        return false;
    vec3 p = vec3(dot(cross(c1, c2), g), dot(cross(c2, c0), g), dot(cross(c0, c1), g)) / fDet;
    float fK = abs(p.x + p.z) + sqrt((p.x - p.z) * (p.x - p.z) + p.y * p.y);
    return fK * fScale < kJetFineSpan;
}

// Steps of fJetFit written out per row or column k, so that every index
// is a constant. JET_CENTRE: row k of the Gram matrix less the sums'
// outer product (chunks from k / 4) times fFree; JET_NORM: the squared
// norm of column k before the factor; JET_RANK: the rank test of column
// k, which ends the fit before its degree where the factor's diagonal
// falls below 1e-3 of that norm (a column aJetMask leaves out is not
// tested).
#define JET_CENTRE_K(i, k)                                                                                             \
    if ((k) >= (i) / 4)                                                                                                \
        aJetR[4 * (i) + (k)] -= aJetSum[k] * (aJetSum[(i) / 4][(i)-4 * ((i) / 4)] * fFree);
#define JET_CENTRE(i) JET_CENTRE_K(i, 0) JET_CENTRE_K(i, 1) JET_CENTRE_K(i, 2) JET_CENTRE_K(i, 3)
#define JET_NORM(k) aJetNorm2[(k) / 4][(k)-4 * ((k) / 4)] = aJetR[4 * (k) + (k) / 4][(k)-4 * ((k) / 4)];
#define JET_RANK(k)                                                                                                    \
    if ((k) < fJetTermCount(iDegree) && aJetMask[(k) / 4][(k)-4 * ((k) / 4)] > 0.0 &&                                  \
        !(aJetR[4 * (k) + (k) / 4][(k)-4 * ((k) / 4)] > 1.0e-3 * sqrt(aJetNorm2[(k) / 4][(k)-4 * ((k) / 4)])))         \
        iDegree = min(iDegree, fJetDegreeBelow(k));

// Fits the jet over the list of record vList (a ring record of the ring
// map sRing, side fR, or with bWide a wide record of the wide map sWide,
// side fWideSide; a constant at each call, so that each copy of the fit
// reads one map; positions from sPositions, side fS, offsets from vP) in
// the frame
// (vU, vW, vN), over the points that vSel selects (fJetPass; its radius in
// object units, none when not above 0); the coefficients of the degree reached are read with
// fJetGradient, fJetSecond and fJetThird (in units of U, fJetInvUnit), and
// fScale is the scale s in those units.
// Returns the degree, 0 when no plane is determined.
int fJetFit(sampler2D sPositions, float fS, sampler2D sRing, float fR, sampler2D sWide, float fWideSide, bool bWide,
            vec4 vList, vec3 vP, vec3 vU, vec3 vW, vec3 vN, int iMaxDegree, vec4 vSel, out float fScale)
{
    // Straight-line code around the passes: no early return and no branch
    // around a pass (a pass that is not wanted runs over an empty list).
    vec4 vEmpty = vec4(vList.xy, 0.0, vList.w);
    fJetClear();
    float fInvU = 1.0 / fRingUnit(sPositions, fS, sRing, fR, sWide, fWideSide, bWide, vList, vP);
    fJetInvUnit = fInvU;
    float fRadiusU = vSel.y * fInvU;
    vSel.y = vSel.y > 0.0 ? fRadiusU * fRadiusU : -1.0;
    float fCount;
    // A wide list within a radius is a round neighbourhood: its scale is
    // the radius and its plane is not whitened, which saves a pass.
    bool bRound = bWide && vSel.y > 0.0;
    fJetListReach = 0.0;
    vJetFirst = vec2(0.0);
    aJetQuad[0] = vec4(0.0);
    aJetQuad[1] = vec4(0.0);
    vec4 vPass = fJetPass(sPositions, fS, sRing, fR, sWide, fWideSide, bWide, bRound ? vEmpty : vList, vP, fInvU, vU,
                          vW, vN, 1.0, vSel, 0, fCount);
    vPass = bRound ? vec4(0.0, 0.0, 0.0, vSel.y) : vPass;
    fCount = bRound ? 2.0 : fCount;
    vec3 vMom = vPass.xyz;
    float fMax2 = vPass.w;
    fScale = sqrt(fMax2);
    bool bPlane = fMax2 > 0.0 && fCount >= 2.0;
    float fInv = 1.0 / fScale;
    fJetScale = fScale;
    // Whitening M = C^-1/2 sqrt(tr C / 2) / s, with C^1/2 = (C + sqrt(det C)
    // I) / sqrt(tr C + 2 sqrt(det C)); 1 / s alone where the points lie
    // (nearly) on a line, which the rank test then finds.
    float fSq = sqrt(max(vMom.x * vMom.z - vMom.y * vMom.y, 0.0));
    float fTr = vMom.x + vMom.z;
    mat2 mRoot = (mat2(vMom.x, vMom.y, vMom.y, vMom.z) + fSq * mat2(1.0)) * inversesqrt(max(fTr + 2.0 * fSq, 1e-30));
    float fDetRoot = mRoot[0][0] * mRoot[1][1] - mRoot[0][1] * mRoot[1][0];
    mat2 mAdj = mat2(mRoot[1][1], -mRoot[0][1], -mRoot[1][0], mRoot[0][0]);
    mJetM = !bRound && fDetRoot > 1.0e-6 * fTr ? mAdj * (sqrt(0.5 * fTr) * fInv / fDetRoot) : mat2(fInv);
    // A fine neighbourhood (fJetFine): equally weighted, the centre free.
    if (bJetMayFine && fJetFine(fScale))
        vSel.zw = vec2(0.0, 1.0);
    // A half quartic: the whitened plane turned so that the points' mean
    // lies on +y (x along the boundary); a fan whose mean stands off the
    // vertex by more than kJetHalfPlane of its RMS distance spans less
    // than a half plane (a half disc: 0.6) and keeps the quadric.
    if (bJetHalf)
    {
        vec2 t = mJetM * vJetFirst;
        float fLen = length(t);
        mJetM = fLen > 0.0 ? mat2(t.y, t.x, -t.x, t.y) * (1.0 / fLen) * mJetM : mJetM;
        if (!(length(vJetFirst) < kJetHalfPlane * sqrt(fTr * fCount)))
            iMaxDegree = 2;
    }
    float fUnused, fRows;
    aJetMom[0] = vec4(0.0);
    aJetMom[1] = vec4(0.0);
    aJetMom[2] = vec4(0.0);
    aJetMom[3] = vec4(0.0);
    aJetMom[4] = vec4(0.0);
    aJetMom[5] = vec4(0.0);
    aJetMom[6] = vec4(0.0);
    aJetMom[7] = vec4(0.0);
    aJetMom[8] = vec4(0.0);
    aJetMom[9] = vec4(0.0);
    aJetMom[10] = vec4(0.0);
    aJetZ[0] = vec4(0.0);
    aJetZ[1] = vec4(0.0);
    aJetZ[2] = vec4(0.0);
    aJetZ[3] = vec4(0.0);
    // The centre: monomials and height 0, weight 1 (a wide list holds it).
    fJetWeights = bWide ? 0.0 : 1.0;
    fJetPass(sPositions, fS, sRing, fR, sWide, fWideSide, bWide, bPlane ? vList : vEmpty, vP, fInvU, vU, vW, vN, fInv,
             vSel, 1, fRows);
    fJetGramFromMoments();
    fCount = fRows;
    // A free centre: the constant term projected out, the Gram matrix of
    // the rows less their weighted mean (less sum sum^T / W).
    float fFree = vSel.w > 0.0 ? 1.0 / fJetWeights : 0.0;
    JET_CENTRE(0) JET_CENTRE(1) JET_CENTRE(2) JET_CENTRE(3) JET_CENTRE(4) JET_CENTRE(5) JET_CENTRE(6)
    JET_CENTRE(7) JET_CENTRE(8) JET_CENTRE(9) JET_CENTRE(10) JET_CENTRE(11) JET_CENTRE(12) JET_CENTRE(13)
    JET_NORM(0) JET_NORM(1) JET_NORM(2) JET_NORM(3) JET_NORM(4) JET_NORM(5) JET_NORM(6)
    JET_NORM(7) JET_NORM(8) JET_NORM(9) JET_NORM(10) JET_NORM(11) JET_NORM(12) JET_NORM(13)
    fJetFactor(14);
    int iDegree = fCount >= 16.0 ? 4 : (fCount >= 11.0 ? 3 : (fCount >= 6.0 ? 2 : 1));
    iDegree = bPlane ? min(iDegree, iMaxDegree) : 0;
    // Rank test, column by column (JET_RANK).
    JET_RANK(0) JET_RANK(1) JET_RANK(2) JET_RANK(3) JET_RANK(4) JET_RANK(5) JET_RANK(6)
    JET_RANK(7) JET_RANK(8) JET_RANK(9) JET_RANK(10) JET_RANK(11) JET_RANK(12) JET_RANK(13)
    int n = fJetTermCount(iDegree);
    fJetBack(n);
    // One step of refinement: the residuals of the first solution solved
    // through R again. A wide fit with a free centre averages noise far
    // above float32's: no refinement there (and no residual).
    bool bRefine = iDegree > 0 && !(vSel.w > 0.0 && bWide);
    fJetC0 = (aJetSum[3].z - dot(aJetSum[0], aJetX[0]) - dot(aJetSum[1], aJetX[1]) - dot(aJetSum[2], aJetX[2]) -
              dot(aJetSum[3].xy, aJetX[3].xy)) *
             fFree;
    aJetY[0] = vec4(0.0);
    aJetY[1] = vec4(0.0);
    aJetY[2] = vec4(0.0);
    aJetY[3] = vec4(0.0);
    vJetResidual = vec2(0.0);
    fJetPass(sPositions, fS, sRing, fR, sWide, fWideSide, bWide, bRefine ? vList : vEmpty, vP, fInvU, vU, vW, vN, fInv,
             vSel, 2, fUnused);
    // RMS residual of the first solution, in units of U, for as many
    // points as unknowns fewer (0 without refinement).
    fJetFitResidual =
        bRefine ? fScale * sqrt(vJetResidual.x / max(vJetResidual.y * (1.0 - float(n) / fCount), 1e-30)) : 0.0;
    vec4 aX0[4] = vec4[4](aJetX[0], aJetX[1], aJetX[2], aJetX[3]);
    fJetSolve(14, n);
    aJetX[0] = bRefine ? aJetX[0] + aX0[0] : aX0[0];
    aJetX[1] = bRefine ? aJetX[1] + aX0[1] : aX0[1];
    aJetX[2] = bRefine ? aJetX[2] + aX0[2] : aX0[2];
    aJetX[3] = bRefine ? aJetX[3] + aX0[3] : aX0[3];
    return iDegree;
}

// The fit is z / s = h'(M (x, y)): h = s h'(M .), so the derivatives are
// s times those of h' contracted with M once per order.
// (h_x, h_y) of the last fit (dimensionless): s M^T grad h'.
vec2 fJetGradient()
{
    return fJetScale * (transpose(mJetM) * aJetX[0].xy);
}

// (h_xx, h_xy, h_yy) of the last fit (scale fScale, fJetFit's), in inverse
// units of U: s M^T H' M.
vec3 fJetSecond(float fScale)
{
    mat2 mH = mat2(2.0 * aJetX[0].z, aJetX[0].w, aJetX[0].w, 2.0 * aJetX[1].x);
    mat2 m = transpose(mJetM) * mH * mJetM * fScale;
    return vec3(m[0][0], m[0][1], m[1][1]);
}

// (h_xxx, h_xxy, h_xyy, h_yyy) of the last fit, in inverse squared units
// of U: s T'(M p, M q, M r) over the axes p, q, r.
vec4 fJetThird(float fScale)
{
    vec4 t = vec4(6.0 * aJetX[1].y, 2.0 * aJetX[1].z, 2.0 * aJetX[1].w, 6.0 * aJetX[2].x);
    mat2 mTx = mat2(t.x, t.y, t.y, t.z);
    mat2 mTy = mat2(t.y, t.z, t.z, t.w);
    vec2 a = mJetM[0], b = mJetM[1];
    mat2 mTa = a.x * mTx + a.y * mTy;
    mat2 mTb = b.x * mTx + b.y * mTy;
    return fScale * vec4(dot(a, mTa * a), dot(a, mTb * a), dot(b, mTa * b), dot(b, mTb * b));
}

// What fJetForms reads of a fit, kept while another is tried.
struct JETSTATE
{
    vec4 x0, x1, x2, x3;
    mat2 m;
    float fScale, fInvUnit, fResidual;
};
JETSTATE fJetSave()
{
    return JETSTATE(aJetX[0], aJetX[1], aJetX[2], aJetX[3], mJetM, fJetScale, fJetInvUnit, fJetFitResidual);
}
void fJetRestore(JETSTATE j, out float fScale)
{
    aJetX[0] = j.x0;
    aJetX[1] = j.x1;
    aJetX[2] = j.x2;
    aJetX[3] = j.x3;
    mJetM = j.m;
    fJetScale = j.fScale;
    fJetInvUnit = j.fInvUnit;
    fJetFitResidual = j.fResidual;
    fScale = j.fScale;
}

// The fit that may follow the first in the neighbourhood rule
// (fJetFitAuto), and how its result is taken: kJetReplace always,
// kJetHalf (the half quartic at an open fan) when it reaches degree 2,
// kJetNarrow (the first two rings) always where the first fit spans more
// than kJetSpan, otherwise where its residual is below 1 / kJetJump of the
// first fit's.
const int kJetNone = 0;
const int kJetReplace = 1;
const int kJetHalf = 2;
const int kJetNarrow = 3;
const float kJetJump = 16.0;
const float kJetJumpFloor = 16.0;
const float kJetNarrowFalloff = 2.0;
const vec4 kJetHalfMask[4] = vec4[4](vec4(1.0), vec4(1.0, 1.0, 1.0, 0.0), vec4(0.0, 1.0, 1.0, 0.0),
                                     vec4(0.0, 0.0, 1.0, 0.0));
// The neighbourhood rule: at most two fits, the second chosen from the
// first (fJetNextFit). fRadius > 0: the listed points within fRadius
// (object units), at least the first kJetMinPoints, equally weighted;
// where fRadius reaches past every point of the ring list, the points of
// the wide list (vWide, fJetWideRadius) within it instead. Otherwise (0)
// the automatic choice, from the first fit itself: the ring fit (the whole
// ring list, a point at distance d weighing exp(-8 d^2 / s^2); on a fine
// neighbourhood, fJetFine, equally weighted with a free centre) is made
// first. Its RMS residual r estimates the noise; its truncation error
// grows with the angle the neighbourhood spans, |k|max s (its largest
// principal curvature times its scale s).
// - Noise (r >= kJetNoise s, either way): the fit is made again over the
//   wide list within the radius fJetNoiseRadius (r, s) gives, equally
//   weighted, with a free constant term, so that the centre vertex is one
//   noisy sample among the others and is not interpolated (without a wide
//   list: over the whole ring list).
// - Open fan (no noise, iMaxDegree < 4: a boundary or a seam, first
//   fitted as a quadric): the points lie on one side, so the monomials of
//   degree 3 and 4 that the inward direction y enters more than once
//   would extrapolate; the half quartic keeps those it enters at most once
//   (x^3, x^2 y, x^4, x^3 y besides the quadric), x along the boundary
//   (fJetFit with bJetHalf), and replaces the quadric. On a fan spanning
//   less than a half plane it stays the quadric.
// - The first two rings (no noise; a weight exp(-2 d^2 / s^2), s now
//   theirs), fitted where the ring fit spans more than kJetSpan = 0.35 rad
//   (truncation: a tube of 50 cells fitted over its 3-ring), and taken
//   there; or fitted where the ring fit's residual stands above
//   kJetJumpFloor times the rounding of the positions, and taken where its
//   residual is below 1 / kJetJump of the ring fit's: the 3-ring straddles
//   a curvature jump that the 2-ring stays on one side of (a smooth
//   surface's residuals shrink far less with the radius).
// - Otherwise the ring fit stays (on fine meshes, where float32 rounding
//   dominates, it is the equally weighted one, which averages it most).
// Otherwise open fans (iMaxDegree < 4) and lists whose first two rings are
// the whole list or hold fewer than kJetMinPoints are never narrowed. Same arguments
// and results as fJetFit, and the wide list: record vWide (column, row,
// length, -1) of the wide map sWide, side fWideSide (geommaps.glsl).
const float kJetSpan = 0.35;
const float kJetNoise = 1.0e-3;

// Radius of the noisy fit, in the units of r and s: the radius where the
// noise's share of the curvature error (which falls as rho^-3: more points,
// a longer lever) meets the truncation's (which grows as rho^3 for a
// quartic), rho = s kJetNoiseGain (r / s)^(1/6), at most kJetNoiseReach s
// (the wide list holds the 10-ring, the ring list 3 rings).
const float kJetNoiseGain = 5.8;
const float kJetNoiseReach = 3.5;
float fJetNoiseRadius(float fResidual, float fScale)
{
    return fScale * min(kJetNoiseGain * pow(fResidual / fScale, 1.0 / 6.0), kJetNoiseReach);
}

// Chooses the fit that follows the first (its state current: scale
// fScale, in the frame of the first estimate), from its residual, its
// reach and its curvature: the kind (kJetNone: the first fit stays), the
// list vList (vRing or vWide) and the selection vSel (fJetPass); bSpan
// tells that the first fit spans more than kJetSpan.
int fJetNextFit(vec4 vRing, vec4 vWide, vec3 vP, int iMaxDegree, float fRadius, float fScale, out vec4 vList,
                out vec4 vSel, out bool bSpan)
{
    vList = vRing;
    vSel = vec4(0.0);
    bSpan = false;
    bool bNoise = !(fJetFitResidual < kJetNoise * fScale);
    // The wide fit's radius in object units (0: none).
    float fWideRadius = fRadius > 0.0 ? (fRadius * fJetInvUnit > sqrt(fJetListReach) ? fRadius : 0.0)
                                      : (bNoise ? fJetNoiseRadius(fJetFitResidual, fScale) / fJetInvUnit : 0.0);
    if (fWideRadius > 0.0 && vWide.z > 0.0)
    {
        vList = vWide;
        vSel = vec4(vWide.z, fWideRadius, 0.0, bNoise ? 1.0 : 0.0);
        return kJetReplace;
    }
    if (bNoise)
    {
        vSel = vec4(vRing.z, fRadius > 0.0 ? fRadius : 0.0, 0.0, 1.0);
        return kJetReplace;
    }
    if (fRadius > 0.0)
        return kJetNone;
    if (iMaxDegree < 4)
    {
        vSel = vec4(vRing.z, 0.0, kJetFalloff, 0.0);
        return kJetHalf;
    }
    if (!(vRing.w < vRing.z) || vRing.w < kJetMinPoints)
        return kJetNone;
    vec3 vH = fJetSecond(fScale);
    float fK = 0.5 * abs(vH.x + vH.z) + sqrt(0.25 * (vH.x - vH.z) * (vH.x - vH.z) + vH.y * vH.y);
    bSpan = fK * fScale > kJetSpan;
    float fFloor = kJetJumpFloor * exp2(-24.0) * fMaxAbs(vP) * fJetInvUnit;
    if (!bSpan && !(fJetFitResidual > fFloor))
        return kJetNone;
    vSel = vec4(vRing.w, 0.0, kJetNarrowFalloff, 0.0);
    return kJetNarrow;
}

int fJetFitAuto(sampler2D sPositions, float fS, sampler2D sRing, vec4 vRing, float fR, sampler2D sWide, vec4 vWide,
                float fWideSide, vec3 vP, vec3 vU, vec3 vW, vec3 vN, int iMaxDegree, float fRadius, out float fScale)
{
    // Three copies of the fit, each reading one map and run as
    // straight-line code: the ring fit, then the second fit over a ring
    // list and over a wide list, the one not chosen (or both) over an
    // empty list, which costs its solver but no pass.
    vec4 vSel = fRadius > 0.0 ? vec4(vRing.z, fRadius, 0.0, 0.0) : vec4(vRing.z, 0.0, kJetFalloff, 0.0);
    bJetMayFine = fRadius <= 0.0 && iMaxDegree == 4;
    int iDegree =
        fJetFit(sPositions, fS, sRing, fR, sWide, fWideSide, false, vRing, vP, vU, vW, vN, iMaxDegree, vSel, fScale);
    bJetMayFine = false;
    vec4 vList;
    bool bSpan;
    int iNext = fJetNextFit(vRing, vWide, vP, iMaxDegree, fRadius, fScale, vList, vSel, bSpan);
    iNext = iDegree < 2 ? kJetNone : iNext;
    bool bWideNext = iNext != kJetNone && vList.w < 0.0;
    JETSTATE first = fJetSave();
    bJetHalf = iNext == kJetHalf;
    aJetMask = bJetHalf ? kJetHalfMask : vec4[4](vec4(1.0), vec4(1.0), vec4(1.0), vec4(1.0));
    float fRingScale;
    int iRing = fJetFit(sPositions, fS, sRing, fR, sWide, fWideSide, false,
                        iNext == kJetNone || bWideNext ? vec4(vRing.xy, 0.0, vRing.w) : vList, vP, vU, vW, vN,
                        bJetHalf ? 4 : iMaxDegree, vSel, fRingScale);
    bJetHalf = false;
    aJetMask = vec4[4](vec4(1.0), vec4(1.0), vec4(1.0), vec4(1.0));
    bool bJump = iNext == kJetNarrow && fJetFitResidual * kJetJump < first.fResidual;
    JETSTATE ring = fJetSave();
    float fWideScale;
    int iWide = fJetFit(sPositions, fS, sRing, fR, sWide, fWideSide, true,
                        bWideNext ? vList : vec4(vWide.xy, 0.0, -1.0), vP, vU, vW, vN, iMaxDegree, vSel, fWideScale);
    if (bWideNext)
    {
        fScale = fWideScale;
        return iWide;
    }
    // The half quartic determines the form, not the whole third derivative:
    // reported as a quadric's (no third-order tensor).
    bool bTaken =
        iNext == kJetReplace || (iNext == kJetNarrow && bSpan) || (iRing >= 2 && (iNext == kJetHalf || bJump));
    fJetRestore(bTaken ? ring : first, fScale);
    return bTaken ? (iNext == kJetHalf ? 2 : iRing) : iDegree;
}

// Highest degree fitted at a vertex of adjacency record vRecord: 4, or 2
// at an open fan (a boundary or a texture seam: more neighbours than faces),
// where the points lie on one side and a whole quartic would extrapolate
// (the automatic rule fits the half quartic there, fJetFitEdges).
int fJetMaxDegree(vec4 vRecord)
{
    return vRecord.w > vRecord.y ? 2 : 4;
}

// Differential geometry of the fitted surface at the vertex, from the last
// fit (degree iDegree, fJetFit in the frame (vU, vW, vN0), scale fScale).
// The fit is the graph z = h(x, y) over the plane of vN0, its gradient
// g = (h_x, h_y) not zero in general; with W = sqrt(1 + |g|^2), H the
// Hessian and q = H g:
// - normal n = normalize(vN0 - h_x vU - h_y vW);
// - second fundamental form (towards n) II_ij = h_ij / W;
// - its covariant derivative (the metric I + g g^T has Christoffel symbols
//   h_ij h_l / W^2): T_ijk = (h_ijk - (h_ij q_k + h_jk q_i + h_ki q_j) /
//   W^2) / W, symmetric in i, j, k.
// Both tensors are evaluated on the orthonormal frame (u', w') of n by the
// frame rule (tensor.glsl); u' = a_x P_x + a_y P_y with P_x = vU + h_x vN0,
// P_y = vW + h_y vN0 and a = (u' . vU, u' . vW), likewise w'. The library's
// sign convention (dn = II dp) is minus these: vII = (e, f, g) = -II(u'u',
// u'w', w'w'), vC = (a, b, c, d) = -T(u'u'u', u'u'w', u'w'w', w'w'w').
// Fitted in the frame of n itself (g = 0) they are minus the height
// function's second and third derivatives. vII is zero below degree 2, vC
// below degree 3; n is vN0 at degree 0. vII and vC are in the fit's units
// (inverse units of U, and their square; fInvUnit = 1 / U): fJetOutputs
// and fJetTensor3 give them in object units.
struct JETFORMS
{
    vec3 vN;
    vec3 vII;
    vec4 vC;
    int iDegree;
    float fInvUnit;
};

JETFORMS fJetForms(vec3 vU, vec3 vW, vec3 vN0, float fScale, int iDegree)
{
    JETFORMS j = JETFORMS(vN0, vec3(0.0), vec4(0.0), iDegree, fJetInvUnit);
    if (iDegree == 0)
        return j;
    vec2 vG = fJetGradient();
    j.vN = normalize(vN0 - vG.x * vU - vG.y * vW);
    if (iDegree < 2)
        return j;
    vec3 vH = fJetSecond(fScale);
    float fW2 = 1.0 + dot(vG, vG);
    float fInvW = inversesqrt(fW2);
    vec3 vU1 = fFrameU(j.vN);
    vec3 vW1 = cross(j.vN, vU1);
    vec2 a = vec2(dot(vU1, vU), dot(vU1, vW));
    vec2 b = vec2(dot(vW1, vU), dot(vW1, vW));
    mat2 mII = mat2(vH.x, vH.y, vH.y, vH.z) * fInvW;
    j.vII = -vec3(dot(a, mII * a), dot(a, mII * b), dot(b, mII * b));
    if (iDegree < 3)
        return j;
    vec2 q = vec2(vH.x * vG.x + vH.y * vG.y, vH.y * vG.x + vH.z * vG.y);
    vec4 vCorr = vec4(3.0 * vH.x * q.x, vH.x * q.y + 2.0 * vH.y * q.x, vH.z * q.x + 2.0 * vH.y * q.y, 3.0 * vH.z * q.y);
    vec4 vT = (fJetThird(fScale) - vCorr / fW2) * fInvW;
    // T(p, q, r) = p . (r_x Tx + r_y Ty) q with Tx, Ty its two slices.
    mat2 mTx = mat2(vT.x, vT.y, vT.y, vT.z);
    mat2 mTy = mat2(vT.y, vT.z, vT.z, vT.w);
    mat2 mTa = a.x * mTx + a.y * mTy;
    mat2 mTb = b.x * mTx + b.y * mTy;
    j.vC = -vec4(dot(a, mTa * a), dot(a, mTb * a), dot(b, mTa * b), dot(b, mTb * b));
    return j;
}

// Principal curvatures and directions of the form vII = (e, f, g) in the
// frame (u, w) of the unit normal vN: vK1 = (direction 1, k1), vK2 =
// (direction 2, k2), k1 >= k2, direction1 x direction2 = vN; k1 and k2 in
// the units of vII.
void fPrincipal(vec3 vN, vec3 vII, out vec4 vK1, out vec4 vK2)
{
    vec3 vU = fFrameU(vN);
    vec3 vW = cross(vN, vU);
    float fMean = 0.5 * (vII.x + vII.z);
    float fHalf = 0.5 * (vII.x - vII.z);
    float fRoot = sqrt(fHalf * fHalf + vII.y * vII.y);
    float fTheta = fRoot > 0.0 ? 0.5 * atan(vII.y, fHalf) : 0.0;
    // The sign of direction 1 is free: taken towards +w, so that an
    // axis along w (where f changes sign about 0) keeps one sign.
    vec3 vD1 = (fTheta < 0.0 ? -1.0 : 1.0) * (cos(fTheta) * vU + sin(fTheta) * vW);
    vK1 = vec4(vD1, fMean + fRoot);
    vK2 = vec4(cross(vN, vD1), fMean - fRoot);
}

// The jet fitted in the frame of the estimate vN0 (unit) over the ring of
// ring record vRing (ring map sRing, side fR; positions from sPositions,
// side fS, offsets from vP), to the degree fJetMaxDegree allows for the
// adjacency record vRecord, over the points within fRadius (0: the
// automatic neighbourhood), and its forms (fJetForms).
JETFORMS fJetSurface(sampler2D sPositions, float fS, sampler2D sRing, vec4 vRing, float fR, sampler2D sWide,
                     vec4 vWide, float fWideSide, vec3 vP, vec3 vN0, vec4 vRecord, float fRadius)
{
    vec3 vU = fFrameU(vN0);
    vec3 vW = cross(vN0, vU);
    float fScale;
    int iDegree = fJetFitAuto(sPositions, fS, sRing, vRing, fR, sWide, vWide, fWideSide, vP, vU, vW, vN0,
                              fJetMaxDegree(vRecord), fRadius, fScale);
    return fJetForms(vU, vW, vN0, fScale, iDegree);
}

// The third-order tensor (a, b, c, d) of the forms j in object units: the
// fit's values divided by U twice, one factor at a time (U^2 itself may
// leave the float range).
vec4 fJetTensor3(JETFORMS j)
{
    return (j.vC * j.fInvUnit) * j.fInvUnit;
}

// The four tensor outputs of the forms j in object units: (e, f, g, 0),
// (direction 1, k1), (direction 2, k2) and (a, b, c, d); all zero below
// degree 2. The principal frame is found in the fit's units.
void fJetOutputs(JETFORMS j, out vec4 vT2, out vec4 vK1, out vec4 vK2, out vec4 vT3)
{
    vT2 = vec4(0.0);
    vK1 = vec4(0.0);
    vK2 = vec4(0.0);
    vT3 = fJetTensor3(j);
    if (j.iDegree < 2)
        return;
    vT2 = vec4(j.vII * j.fInvUnit, 0.0);
    fPrincipal(j.vN, j.vII, vK1, vK2);
    vK1.w *= j.fInvUnit;
    vK2.w *= j.fInvUnit;
}

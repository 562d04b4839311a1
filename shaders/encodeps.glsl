#version 120
// Query fragment program template: one program per target group.
//
// Method: loads the PSDEFORM record DefOut from the varyings (marker @16),
// applies the optional pixel deformation (marker @6) and writes the group's
// output channels into gl_FragData (marker @7): element j is the group's j-th
// render target, channels in the manager's output layout order, unused
// channels of the last target set to 1.0.
//
// Inputs: the varyings declared with PSDEFORM (marker @2): g_vPosition (vPos,
// object space), g_vNormal, g_vTexCoord8 (vTPos, whose z / w is the window
// depth), g_vTexCoord9 to 15 (vTN, vTT, vTB, vP1K1, vP2K2, vTensor2,
// vTensor3, vec3 members widened to vec4 with w = 0), and gl_Color,
// gl_SecondaryColor, gl_TexCoord[0..7] for the bound attributes.
// Outputs: element 0 to (targets of the group - 1) of gl_FragData, RGBA floats.
//
// Markers @2 (varyings and PSDEFORM) and @3 (the pixel deformation function)
// stand at file scope; @16, @6 and @7 in main, in this order.

[@2]

[@3]

void main()
{
    PSDEFORM DefOut;
[@16]
[@6]
[@7]
}

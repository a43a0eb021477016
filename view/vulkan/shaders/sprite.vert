#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"

// A particle's disc: a square of pixels around its centre (given in pixels).
layout(location = 0) in vec4 disc;  // x, y: centre; z: radius; w: alpha
layout(location = 1) in vec4 tone;
layout(location = 0) flat out vec4 outDisc;
layout(location = 1) flat out vec4 outTone;

void main() {
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1) * 2.0 - 1.0;
    vec2 p = disc.xy + corner * (disc.z + 1.0);
    gl_Position = vec4(p / view.extent.xy * 2.0 - 1.0, 0.0, 1.0);
    outDisc = disc;
    outTone = tone;
}

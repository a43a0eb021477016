#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "quad.glsl"

// A canvas rectangle as two triangles in the world; (s, r) run from its
// lower-left corner (0, 0) to its upper-right one (1, 1).
layout(location = 0) out vec2 sr;

void main() {
    sr = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);
    vec3 p = quad.origin.xyz + quad.right.xyz * sr.x + quad.up.xyz * sr.y;
    gl_Position = view.worldToClip * vec4(p, 1.0);
}

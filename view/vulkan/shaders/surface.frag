#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"

// The 360° picture (equirectangular, rows from the bottom), or without one an
// empty sky over a floor, times the tint.
layout(set = 0, binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 colour;

const float kPi = 3.14159265358979;

void main() {
    vec3 d = RayAt(gl_FragCoord.xy);
    vec3 c;
    if (view.extent.w > 0.5) {
        vec3 p = Rotate(view.surfaceTurn, d);
        float u = 0.5 + atan(p.x, p.z) / (2.0 * kPi);
        float v = 0.5 + atan(p.y, length(p.xz)) / kPi;
        c = texture(picture, vec2(u, v)).rgb;
    } else {
        float up = d.y / max(1e-6, length(d));
        c = up >= 0.0 ? vec3(0.78 - 0.3 * up, 0.82 - 0.2 * up, 0.86) : vec3(0.42, 0.40, 0.37);
    }
    colour = vec4(Linear(c * max(view.tint.rgb, vec3(0.0))), 1.0);
}

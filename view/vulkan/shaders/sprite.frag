#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"

// Strongest at its centre, fading to its rim.
layout(location = 0) flat in vec4 disc;
layout(location = 1) flat in vec4 tone;
layout(location = 0) out vec4 colour;

void main() {
    vec2 d = gl_FragCoord.xy - disc.xy;
    float weight = 1.0 - dot(d, d) / (disc.z * disc.z);
    if (weight <= 0.0) {
        discard;
    }
    colour = vec4(Linear(tone.rgb), disc.w * weight);
}

#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"
#include "quad.glsl"

// A canvas rectangle's pixel: inside its fill, its colour times its picture
// (stored with premultiplied alpha, so that filtering weighs each texel by
// its alpha and transparent texels lend no colour).
layout(set = 0, binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 sr;
layout(location = 0) out vec4 colour;

const float kPi = 3.14159265358979;

bool InFill(vec2 p) {
    int method = int(quad.fill.x);
    float amount = quad.fill.y;
    int origin = int(quad.fill.w);
    if (method == 0) {
        return true;
    }
    if (amount <= 0.0) {
        return false;
    }
    if (method == 1) {
        return origin == 1 ? p.x >= 1.0 - amount : p.x <= amount;
    }
    if (method == 2) {
        return origin == 1 ? p.y >= 1.0 - amount : p.y <= amount;
    }
    if (amount >= 1.0) {
        return true;
    }
    // Origins: 0 bottom, 1 right, 2 top, 3 left; angles run clockwise on screen.
    float start = (origin & 3) == 0 ? -kPi / 2.0 : (origin & 3) == 1 ? 0.0 : (origin & 3) == 2 ? kPi / 2.0 : kPi;
    float a = atan(p.y - 0.5, p.x - 0.5);
    float swept = quad.fill.z > 0.5 ? start - a : a - start;
    swept = mod(swept, 2.0 * kPi);
    return swept <= amount * 2.0 * kPi;
}

void main() {
    if (!InFill(sr)) {
        discard;
    }
    vec4 c = clamp(quad.colour, 0.0, 1.0);
    if (quad.origin.w > 0.5) {
        vec4 t = texture(picture, sr);
        if (t.a <= 0.0) {
            discard;
        }
        c = vec4(c.rgb * (t.rgb / t.a), c.a * t.a);
    }
    // Nothing to show leaves the pixel, and its depth, as they were.
    if (c.a <= 0.0) {
        discard;
    }
    colour = vec4(Linear(c.rgb), c.a);
}

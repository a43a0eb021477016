#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"

// The 360° picture (equirectangular, rows from the bottom), or without one an
// empty sky over a floor, times the tint. A video picture may come in its
// YUV 4:2:0 planes, packed into one image (rows from the top): luma in the
// first rows, below it Cb on the left and Cr on the right; 10-bit samples are
// two bytes (low, high) in two channels. It is filtered and converted here.
layout(set = 0, binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 colour;

const float kPi = 3.14159265358979;

// The sample at integer (x, y) of the plane at `origin` of `size`: wrapping
// around horizontally, clamped vertically, as a code of `bits` bits.
float Code(ivec2 origin, ivec2 size, int x, int y) {
    x = (x % size.x + size.x) % size.x;
    y = clamp(y, 0, size.y - 1);
    vec4 t = texelFetch(picture, origin + ivec2(x, y), 0);
    return view.planes.y > 8.5 ? round(t.r * 255.0) + round(t.g * 255.0) * 256.0 : round(t.r * 255.0);
}

// Bilinear between the four samples around (u, v) of 0..1, v from the top.
float Filtered(ivec2 origin, ivec2 size, vec2 uv) {
    vec2 p = uv * vec2(size) - 0.5;
    vec2 f = fract(p);
    ivec2 i = ivec2(floor(p));
    float a = mix(Code(origin, size, i.x, i.y), Code(origin, size, i.x + 1, i.y), f.x);
    float b = mix(Code(origin, size, i.x, i.y + 1), Code(origin, size, i.x + 1, i.y + 1), f.x);
    return mix(a, b, f.y);
}

vec3 FromPlanes(vec2 uv) {
    uv.y = 1.0 - uv.y;
    ivec2 luma = ivec2(view.planeSize.xy);
    ivec2 chroma = ivec2(view.planeSize.zw);
    float y = Filtered(ivec2(0), luma, uv);
    float cb = Filtered(ivec2(0, luma.y), chroma, uv);
    float cr = Filtered(ivec2(chroma.x, luma.y), chroma, uv);
    float scale = exp2(view.planes.y - 8.0);
    float most = exp2(view.planes.y) - 1.0;
    bool full = view.planes.w > 0.5;
    y = full ? y / most : (y - 16.0 * scale) / (219.0 * scale);
    float span = full ? most : 224.0 * scale;
    cb = (cb - 128.0 * scale) / span;
    cr = (cr - 128.0 * scale) / span;
    float kr = view.planes.z > 0.5 ? 0.2126 : 0.299;
    float kb = view.planes.z > 0.5 ? 0.0722 : 0.114;
    float kg = 1.0 - kr - kb;
    float r = y + 2.0 * (1.0 - kr) * cr;
    float b = y + 2.0 * (1.0 - kb) * cb;
    float g = (y - kr * r - kb * b) / kg;
    return vec3(r, g, b);
}

void main() {
    vec3 d = RayAt(gl_FragCoord.xy);
    vec3 c;
    if (view.extent.w > 1.5) {
        // Laid out flat, the target's rows from the top.
        vec2 uv = vec2(gl_FragCoord.x / view.extent.x, 1.0 - gl_FragCoord.y / view.extent.y);
        c = view.planes.x > 0.5 ? FromPlanes(uv) : texture(picture, uv).rgb;
    } else if (view.extent.w > 0.5) {
        vec3 p = Rotate(view.surfaceTurn, d);
        float u = 0.5 + atan(p.x, p.z) / (2.0 * kPi);
        float v = 0.5 + atan(p.y, length(p.xz)) / kPi;
        c = view.planes.x > 0.5 ? FromPlanes(vec2(u, v)) : texture(picture, vec2(u, v)).rgb;
    } else {
        float up = d.y / max(1e-6, length(d));
        c = up >= 0.0 ? vec3(0.78 - 0.3 * up, 0.82 - 0.2 * up, 0.86) : vec3(0.42, 0.40, 0.37);
    }
    colour = vec4(Linear(c * max(view.tint.rgb, vec3(0.0))), 1.0);
}

#version 450
#extension GL_GOOGLE_include_directive : require
#include "common.glsl"

// The volumes of 3D objects, ray-cast per pixel: the nearest one hit, shaded
// by a fixed light from above.
struct Volume {
    vec4 centre;      // xyz; w: 0 box, 1 ball
    vec4 size;        // xyz: the box's half extents; w: the ball's radius
    vec4 inverseTurn; // the inverse of the box's rotation
    vec4 colour;
};
layout(std430, set = 1, binding = 1) readonly buffer Volumes { Volume volumes[]; };
layout(location = 0) out vec4 colour;

bool HitBall(Volume s, vec3 eye, vec3 d, out float t, out vec3 n) {
    vec3 oc = eye - s.centre.xyz;
    float a = dot(d, d);
    float b = dot(oc, d);
    float c = dot(oc, oc) - s.size.w * s.size.w;
    float disc = b * b - a * c;
    if (disc < 0.0) {
        return false;
    }
    t = (-b - sqrt(disc)) / a;
    n = normalize(eye + d * t - s.centre.xyz);
    return t > 0.0;
}

bool HitBox(Volume s, vec3 eye, vec3 d, out float t, out vec3 n) {
    vec3 o = Rotate(s.inverseTurn, eye - s.centre.xyz);
    vec3 dl = Rotate(s.inverseTurn, d);
    float tNear = -1e30, tFar = 1e30;
    int axis = 0;
    float sign = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (abs(dl[i]) < 1e-9) {
            if (abs(o[i]) > s.size[i]) {
                return false;
            }
            continue;
        }
        float t1 = (-s.size[i] - o[i]) / dl[i];
        float t2 = (s.size[i] - o[i]) / dl[i];
        float sg = -1.0;
        if (t1 > t2) {
            float k = t1;
            t1 = t2;
            t2 = k;
            sg = 1.0;
        }
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            sign = sg;
        }
        tFar = min(tFar, t2);
    }
    if (tNear > tFar || tNear <= 0.0) {
        return false;
    }
    t = tNear;
    vec3 local = vec3(0.0);
    local[axis] = sign;
    vec4 turn = vec4(-s.inverseTurn.xyz, s.inverseTurn.w);
    n = Rotate(turn, local);
    return true;
}

// A ray that misses a box's bounding ball misses the box, so that many
// small bodies (a hand's bones) cost a few products each where they are not.
bool NearBox(Volume s, vec3 eye, vec3 d) {
    vec3 oc = eye - s.centre.xyz;
    float r = length(s.size.xyz) * 1.001;
    float b = dot(oc, d);
    return b * b >= dot(d, d) * (dot(oc, oc) - r * r);
}

void main() {
    vec3 d = RayAt(gl_FragCoord.xy);
    vec3 eye = view.eye.xyz;
    float best = 1e30;
    int hit = -1;
    vec3 normal = vec3(0.0);
    int count = int(view.eye.w);
    for (int i = 0; i < count; ++i) {
        float t;
        vec3 n;
        bool ok = volumes[i].centre.w > 0.5 ? HitBall(volumes[i], eye, d, t, n)
                                            : NearBox(volumes[i], eye, d) && HitBox(volumes[i], eye, d, t, n);
        if (ok && t < best) {
            best = t;
            hit = i;
            normal = n;
        }
    }
    if (hit < 0) {
        discard;
    }
    vec3 light = normalize(vec3(0.3, 0.8, -0.5));
    float shade = 0.35 + 0.65 * max(0.0, dot(normal, light));
    vec4 c = volumes[hit].colour;
    colour = vec4(Linear(c.rgb * shade), clamp(c.a, 0.0, 1.0));
    // The ray's forward part is 1, so `best` is the hit's distance ahead, as
    // the other pipelines' clip space counts depth.
    gl_FragDepth = clamp(1.0 - view.clip.x / best, 0.0, 1.0);
}

// Shared by the head view's shaders: the eye's frame, the per-pixel ray and
// the sRGB transfer function (pictures and colours arrive sRGB-encoded; the
// shaders blend and write linear light into an sRGB target).

layout(set = 1, binding = 0) uniform ViewBlock {
    vec4 eye;      // xyz; w: number of volumes
    vec4 right;    // xyz; w: tan of the left angle
    vec4 up;       // xyz; w: tan of the up angle
    vec4 forward;  // xyz; w: tan of the right angle
    vec4 extent;   // x, y: pixels; z: tan of the down angle; w: 1 with a surface picture, 2 laid out flat
    vec4 tint;
    vec4 surfaceTurn;  // the inverse of the surface's rotation, a quaternion
    mat4 worldToClip;
    // The surface picture in its planes (see surface.frag): x: 1 when it is;
    // y: bits per sample; z: 1 for the BT.709 matrix, else BT.601; w: 1 for full range.
    vec4 planes;
    vec4 planeSize;  // x, y: luma; z, w: chroma
    vec4 clip;       // x: the near plane's distance (depth 0; depth 1 is infinity)
}
view;

vec3 Rotate(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }

// The ray through the pixel centre at `frag` (pixels from the top left).
vec3 RayAt(vec2 frag) {
    vec2 f = frag / view.extent.xy;
    float tx = mix(view.right.w, view.forward.w, f.x);
    float ty = mix(view.up.w, view.extent.z, f.y);
    return view.forward.xyz + view.right.xyz * tx + view.up.xyz * ty;
}

vec3 Linear(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

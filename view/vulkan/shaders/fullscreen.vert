#version 450
// One triangle over the whole target; the fragment shaders cast their own
// rays. At depth 1, infinity, as the surface is (the volumes set their own).
void main() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}

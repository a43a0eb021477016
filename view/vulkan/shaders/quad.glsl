layout(push_constant) uniform QuadBlock {
    vec4 origin;  // xyz; w: 1 with a picture
    vec4 right;
    vec4 up;
    vec4 colour;
    vec4 fill;  // x: 0 none, 1 horizontal, 2 vertical, 3 radial; y: amount; z: 1 clockwise; w: origin
}
quad;

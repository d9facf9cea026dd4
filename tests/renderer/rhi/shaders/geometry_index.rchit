#version 460
#extension GL_EXT_ray_tracing : require
// Which mesh of the bottom-level structure was hit, counted from 1.
layout(location = 0) rayPayloadInEXT uint payload;

void main() {
    payload = uint(gl_GeometryIndexEXT) + 1u;
}

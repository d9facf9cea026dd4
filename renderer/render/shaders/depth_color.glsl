// Depth carried in a colour target: 16 bits of depth in the red and green
// channels, so that an 8-bit target keeps them.
vec4 depthToColor(float depth) {
    uint v = uint(round(clamp(depth, 0.0, 1.0) * 65535.0));
    return vec4(float(v >> 8) / 255.0, float(v & 0xFFu) / 255.0, 0.0, 1.0);
}

float colorToDepth(vec4 color) {
    uint high = uint(round(clamp(color.r, 0.0, 1.0) * 255.0));
    uint low = uint(round(clamp(color.g, 0.0, 1.0) * 255.0));
    return float((high << 8) | low) / 65535.0;
}

// Post-blend noise: one noise colour per pixel from the frame counter and the
// draw, scaled by the frame's dither noise strength; alpha stays 0.
#include "raster_records.glsl"
layout(location = 0, index = 0) out vec4 outColor;

void main() {
    ivec2 p = ivec2(floor(gl_FragCoord.xy));
    uint h1 = gConstants.renderIndex * (uint(p.y) * 65536u + uint(p.x));
    uvec2 h = teaRounds(frameParams.frameCount, h1);
    float s = frameParams.ditherNoiseStrength * 7.0 / 255.0;
    uint r = h.y;
    vec3 noise;
    for (int c = 0; c < 3; c++) {
        r = nextRandom(r);
        noise[c] = randomValue(r) * s;
    }
    outColor = vec4(NOISE_OUTPUT, 0.0);
}

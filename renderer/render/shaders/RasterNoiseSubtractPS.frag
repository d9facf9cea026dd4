#version 450
#define NOISE_OUTPUT max(s / 2.0 - noise, vec3(0.0))
#include "raster_noise.glsl"

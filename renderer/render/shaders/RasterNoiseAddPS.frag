#version 450
#define NOISE_OUTPUT max(noise - s / 2.0, vec3(0.0))
#include "raster_noise.glsl"

#version 450
#define NOISE_OUTPUT max(s - noise, vec3(0.0))
#include "raster_noise.glsl"
